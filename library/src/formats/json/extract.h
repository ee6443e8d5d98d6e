// JSON records to Markdown. Each record becomes bullet lines, one per key ("- **key:** value"),
// nested by two spaces per level down to the sixth level, below which a container is written as
// compact JSON on its key's line. Keys, string values and compact JSON are literal text: a
// backslash goes before whatever would read as Markdown, so chunks give them back as written.
// Records are joined by a blank line; for each record the index of its first Markdown block is
// kept, so chunks can name the records they cover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "text/blocks/markdown/block.h"
#include "text/blocks/markdown/spanned_record.h"
#include "codecs/json_reader/json_reader.h"

namespace brevora::json::extract {

struct JsonExtract {
    std::string text;                     // all record texts joined, trimmed; valid UTF-8
    std::vector<uint64_t> record_starts;  // first block index of each record text
    // The Markdown blocks of `text`, as parse_blocks_from(text, 0) numbers them, when every record
    // text is parsed alone to the blocks it gives within the joined text (with the starts only).
    std::optional<std::vector<text::markdown::MdBlock>> blocks;
    // The records modes::markdown::structural::build_chunks_from_blocks makes of those blocks, under the same
    // condition (with Starts::Records).
    std::optional<text::markdown::SpannedRecordList> records;
    std::optional<std::string> envelope_key;
    std::string top_level;  // "array", "object" or "lines"
    uint64_t record_count = 0;
};

// Whether the block starts are wanted, and with them the blocks (Compute) or the default mode's
// records (Records) or nothing more (Only); the Markdown-only callers skip that pass.
enum class Starts { Compute, Records, Only, Skip };

// One JSON document (any encoding; see encoding::to_utf8_bytes). The records are the
// elements of a top-level array, or of the first non-empty array under "features", "data",
// "results", "items", "records" or "rows" of a top-level object (its other entries then form a
// first record, the preamble), or else the whole value. Fails with "Invalid JSON: {description}".
struct DocumentResult {
    std::optional<JsonExtract> extract;
    std::string error;
};
DocumentResult parse_document(ByteView data, Starts starts = Starts::Compute);

// One record per non-blank line (leading record separators U+001E dropped); a line that is not
// JSON is a record of its own raw text. Never fails.
JsonExtract parse_lines(ByteView data, Starts starts = Starts::Compute);

// The Markdown of one record value.
std::string render_record(json_reader::Value v);
// Appends the lines of one key and its value to `out`, each line but the very first of `out`
// preceded by "\n". Depth and level start at 0 and grow together.
void render_kv(std::string_view key, json_reader::Value v, size_t level, size_t depth, std::string& out);
// null, true, false, number text, or a string as it is (containers as uncapped compact JSON).
std::string scalar_to_string(json_reader::Value v);
// Compact JSON cut at the last character boundary within 4000 bytes, then "…".
std::string compact(json_reader::Value v);
// The first block index of each record text, as the Markdown parser numbers the joined text.
std::vector<uint64_t> block_starts(const std::vector<std::string_view>& record_texts);

}  // namespace brevora::json::extract
