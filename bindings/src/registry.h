// The makers of the module's functions: one per function family, each over a format's descriptor,
// and the bytes functions, which come last. The module walks the format table in its order and
// hands each format to its family's maker.
#pragma once

#include "binding.h"
#include "formats/format.h"

namespace brevora::py {

namespace families {

bool register_document(Registrar& r, const formats::Format& f);
bool register_paragraph(Registrar& r, const formats::Format& f);
bool register_table(Registrar& r, const formats::Format& f);
bool register_workbook(Registrar& r, const formats::Format& f);
// The CSV reader's bytes functions, chunk_csv_from_bytes and csv_to_markdown_from_bytes, which
// the module lists with the bytes functions.
bool register_table_bytes(Registrar& r);

// chunk_{f}{suffix} for each of the format's aliases, each documented like the others.
bool register_aliases(Registrar& r, const formats::Format& f);

}  // namespace families

namespace dispatch_bytes {
bool register_functions(Registrar& r);
}

}  // namespace brevora::py
