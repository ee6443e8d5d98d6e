/*
 * Defines the Markdown entry of the format table by handing a shared template four functions: the
 * path check, the whole-input chunker, the body decoder and the incremental record producer.
 */
#include "formats/md/md.h"

#include <fmt/format.h>

#include "formats/entry.h"
#include "modes/markdown/markdown.h"
#include "text/blocks/markdown/block_parser.h"
#include "modes/markdown/structural.h"
#include "modes/markdown/structural_stream.h"
#include "modes/mode.h"
#include "runtime/budgets.h"

namespace brevora::md {

namespace {

using modes::markdown::build_records_from_bytes;
using modes::markdown::records_to_chunks;

Status ensure_md(std::string_view path) {
    return formats::expect_extension(path, ".md");
}

// Records for the whole input are built first and then moved into chunks, so a builder's error is
// returned before a chunk exists.
Result<ChunkList> chunk_from_bytes(ByteView data, const modes::ModeParams& params) {
    auto records = build_records_from_bytes(data, params);
    if (!records) return std::move(records).error();
    return records_to_chunks(std::move(records).value());
}

}  // namespace

constexpr std::string_view EXTENSIONS[] = {"md"};
// constinit rejects an initializer that would have to run at startup, so other static initializers
// can already use FORMAT.
constinit const formats::Format FORMAT =
    formats::checked_text<&ensure_md, &chunk_from_bytes, &text::markdown::decode_body,
                          &modes::markdown::structural::produce_records,
                          runtime::budgets::MD_RECORD_SLICE_BYTES>("md", EXTENSIONS, "a Markdown file (.md)",
                                                                     modes::Refusal::MdList);

}  // namespace brevora::md
