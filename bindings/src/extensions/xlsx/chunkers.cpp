// Python functions of spreadsheets. Each function takes the arguments of its mode and fills in the
// rest of the spreadsheet argument list, so one table holds them all.
#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"
#include "formats/xlsx/xlsx.h"
#include "registry.h"

namespace brevora::py::extensions::xlsx::chunkers {

namespace {

namespace core = ::brevora::xlsx;

const Param kPath{"file_path", ArgKind::Str};
const Param kRows{"rows_per_chunk", ArgKind::U64};
const Param kHeaders{"include_headers", ArgKind::FlexBool};
const Param kSheets{"sheet_names", ArgKind::StrList};
const Param kSkipEmpty{"skip_empty_rows", ArgKind::FlexBool};

FunctionDef chunk_row() {
    return {"chunk_xlsx_row",
            {kPath, kRows, kHeaders, kSheets, kSkipEmpty},
            [](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(3);
                return run([&] {
                    return core::chunk(a.str(0), "row", a.u64(1), 3, 1, a.flag(2), std::move(sheets), a.flag(4), 2000);
                });
            },
            ""};
}

FunctionDef to_markdown() {
    return {"xlsx_to_markdown",
            {kPath},
            [](Args& a) -> PyObject* { return run_markdown([&] { return core::to_markdown_from_path(a.str(0)); }); },
            ""};
}

}  // namespace

bool register_functions(Registrar& r) { return r.add_function(chunk_row()) && r.add_function(to_markdown()); }

}  // namespace brevora::py::extensions::xlsx::chunkers
