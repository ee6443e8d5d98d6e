/*
 * Turns each slide's whole text into pieces, splitting a text over the limit with
 * split_large_text, then makes one record per piece in a second pass. Each piece goes through
 * push_merged, which looks only at the last piece in the list, so a slide's pieces must arrive
 * together and in order. Records wait until merging is over because classify_chunk has to see the
 * final text.
 */
#include "formats/pptx/modes/structural.h"

#include <optional>
#include <string>
#include <vector>

#include "base/core_limits.h"
#include "formats/pptx/modes/classify.h"
#include "formats/pptx/slide_xml.h"
#include "formats/pptx/modes/text_split.h"
#include "codecs/unicode.h"

namespace brevora::pptx::structural {

namespace {

// Measured on the incoming piece alone: one of 349 bytes may join its predecessor, one of 350
// never does.
constexpr size_t MERGE_BELOW_BYTES = 350;

struct Piece {
    std::string text;
    uint64_t slide_number;
    std::optional<std::string> title;
};

// A short piece joins the last piece of its slide when the two still fit.
void push_merged(std::vector<Piece>& out, Piece piece) {
    if (!out.empty() && out.back().slide_number == piece.slide_number && piece.text.size() < MERGE_BELOW_BYTES) {
        std::string merged = out.back().text;
        merged.push_back('\n');
        merged.append(piece.text);
        std::string_view t = unicode::trim(merged);
        // The newline counts too: at a limit of 1,200 bytes, 900 + 1 + 299 just fits.
        if (t.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
            out.back().text = std::string(t);
            return;
        }
    }
    out.push_back(std::move(piece));
}

}  // namespace

Result<RecordList> build_structural_chunks(ByteView bytes) {
    auto deck = read_deck(bytes, "No slides found in PPTX archive");
    if (!deck) return std::move(deck).error();
    const uint64_t total = deck->total_slides;

    std::vector<Piece> pieces;
    for (auto& [number, slide] : deck->slides) {
        std::string text = slide.all_text();
        if (text.empty()) continue;
        if (text.size() <= limits::STRUCTURAL_PIECE_MAX_SIZE) {
            push_merged(pieces, Piece{std::move(text), number, slide.title});
            continue;
        }
        for (std::string& part : text_split::split_large_text(text, limits::STRUCTURAL_PIECE_MAX_SIZE))
            push_merged(pieces, Piece{std::move(part), number, slide.title});
    }

    RecordList records;
    records.reserve(pieces.size());
    for (Piece& p : pieces) {
        // Classified before the next line moves the text away.
        const RecordKind kind = classify_chunk(p.text);
        records.push_back({std::move(p.text), pptx_metadata(p.slide_number, std::move(p.title), std::nullopt, total), kind});
    }
    return records;
}

}  // namespace brevora::pptx::structural
