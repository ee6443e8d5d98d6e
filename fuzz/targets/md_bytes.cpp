// Markdown bytes through the default mode and the Markdown conversion, plus invariants: every
// chunk is valid UTF-8, slicing the text through the block stream or the record producer gives the
// blocks and records of one whole pass, and the pipeline accepts the text. The first byte picks
// the slice points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/blocks/markdown/block_parser.h"
#include "text/blocks/markdown/block_stream.h"
#include "text/blocks/markdown/inline_strip.h"
#include "formats/md/md.h"
#include "modes/markdown/structural.h"
#include "modes/markdown/structural_stream.h"
#include "modes/pipeline/pipeline.h"
#include "codecs/encoding/encoding.h"

namespace md = brevora::md;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool same_records(const brevora::text::markdown::SpannedRecordList& a, const brevora::text::markdown::SpannedRecordList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].span != b[i].span || a[i].record.content != b[i].record.content ||
            a[i].record.kind != b[i].record.kind || a[i].record.metadata != b[i].record.metadata)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned seed = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    auto chunks = md::FORMAT.bytes.chunk(bytes, "", brevora::modes::parse("default", 3, 1, 3, 15));
    check(chunks.ok());
    for (const auto& c : *chunks) check(brevora::encoding::is_valid_utf8(c.content));
    const std::string text = brevora::text::markdown::decode_body(bytes);
    check(brevora::encoding::is_valid_utf8(brevora::text::markdown::strip_inline(text)));
    check(brevora::encoding::is_valid_utf8(brevora::text::markdown::strip_block_content(text, seed & 1)));

    // Whole pass.
    const auto whole_blocks = brevora::text::markdown::parse_blocks_from(text, 0);
    brevora::modes::markdown::structural::StructuralBuilder builder;
    for (const auto& b : whole_blocks) builder.advance(b);
    builder.flush_prose();
    const auto whole = brevora::modes::markdown::structural::merge_short_prose(builder.take_records());

    // Sliced pass: slices of a length taken from the seed, the last one ending the text.
    const size_t step = seed % 37 + 1;
    brevora::text::markdown::block_stream::BlockStream bs;
    brevora::modes::markdown::structural::StructuralStream st;
    std::vector<brevora::text::markdown::MdBlock> blocks;
    brevora::text::markdown::SpannedRecordList sliced;
    for (size_t pos = 0; pos < text.size(); pos += step) {
        std::string_view slice = std::string_view(text).substr(pos, step);
        for (auto& b : bs.push(slice)) blocks.push_back(std::move(b));
        for (auto& r : st.push(slice)) sliced.push_back(std::move(r));
    }
    for (auto& b : bs.finish()) blocks.push_back(std::move(b));
    for (auto& r : st.finish()) sliced.push_back(std::move(r));
    check(blocks == whole_blocks);
    check(same_records(sliced, whole));

    // The producer's slices, cut at resume points of the undivided text, give the same records.
    brevora::text::markdown::SpannedRecordList produced;
    brevora::modes::markdown::structural::produce_records(bytes, step, [&](brevora::text::markdown::SpannedRecordList&& batch) {
        check(!batch.empty());
        for (auto& r : batch) produced.push_back(std::move(r));
        return true;
    });
    check(same_records(produced, whole));

    brevora::modes::pipeline::Loaded loaded;
    loaded.text = text;
    loaded.document_metadata = brevora::Json::object({{"source_type", "md"}});
    loaded.record_starts = std::vector<uint64_t>{0, seed % 5};
    auto piped = brevora::modes::pipeline::chunk(loaded, brevora::modes::parse("default", 3, 1, 3, 15));
    check(piped.ok());
    return 0;
}
