/*
 * Binds the plain-text modes to the general format machinery through one constant table entry,
 * which carries the extension test, the whole-file builder, the text decoder and the incremental
 * record producer with its slice size.
 */
#include "formats/txt/txt.h"

#include "formats/entry.h"
#include "modes/dialects.h"
#include "modes/txt/structural.h"
#include "runtime/budgets.h"
#include "codecs/encoding/text_encoding.h"

#include <fmt/format.h>

namespace brevora::txt {

Status ensure_txt(std::string_view path) {
    return formats::expect_extension(path, ".txt");
}

namespace {

Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    auto records = modes::txt_records(data, params);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

}  // namespace

constexpr std::string_view EXTENSIONS[] = {"txt"};
// constinit makes the compiler fill this entry before any dynamic initialisation, so another
// file's static initialiser can already read it.
constinit const formats::Format FORMAT =
    formats::checked_text<&ensure_txt, &chunk_from_bytes, &encoding::decode_text,
                          &modes::txt::structural::produce_records, runtime::budgets::TXT_RECORD_SLICE_BYTES>(
        "txt", EXTENSIONS, "a plain-text file (.txt)", modes::Refusal::Txt);

}  // namespace brevora::txt
