/*
 * Turns mode records into chunks, shortens headings for metadata and packs text parts into pieces
 * of bounded size. Both cutters step back over UTF-8 continuation bytes so that a cut does not
 * fall inside a character.
 */
#include "formats/docx/modes/records.h"

#include "base/core_limits.h"
#include "modes/meta_object.h"
#include "codecs/unicode.h"

namespace brevora::docx {

MetaValue docx_document_metadata() {
    return MetaValue(MetaTree(std::move(modes::MetaObject(1).add("source_type", "docx")).take()));
}

void append_mode_chunks(ChunkList& out, RecordList records, std::string_view content_type) {
    out.reserve(out.size() + records.size());
    for (ChunkRecordInput& r : records) out.push_back({std::move(r.content), std::string(content_type), std::move(r.metadata)});
}

std::string metadata_heading(std::string_view heading) {
    if (heading.size() <= limits::DOCX_METADATA_HEADING_MAX_BYTES) return std::string(heading);
    // The text is longer than the limit here, so `heading[cut]` exists. A three-byte character
    // that starts one byte before the limit is dropped whole, leaving one byte less than the
    // limit.
    size_t cut = limits::DOCX_METADATA_HEADING_MAX_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(heading[cut]) & 0xC0) == 0x80) --cut;
    return std::string(heading.substr(0, cut));
}

std::vector<std::string> pack_parts(const std::vector<std::string_view>& parts, std::string_view sep, size_t limit) {
    std::vector<std::string> out;
    auto emit = [&](std::string_view piece) {
        piece = unicode::trim(piece);
        if (!piece.empty()) out.emplace_back(piece);
    };
    std::string cur;
    for (std::string_view part : parts) {
        // The run left at the end of an over-long part is emitted at once, so the next part starts
        // a new piece.
        if (part.size() > limit) {
            emit(cur);
            cur.clear();
            while (!part.empty()) {
                size_t cut = std::min(limit, part.size());
                while (cut > 0 && cut < part.size() && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) --cut;
                // No boundary lies within the limit, as when the first character is wider than it.
                // That character is taken whole so that the loop moves on.
                if (cut == 0) cut = std::min(part.size(), unicode::seq_len(static_cast<unsigned char>(part[0])));
                emit(part.substr(0, cut));
                part.remove_prefix(cut);
            }
        } else if (cur.empty()) {
            cur = part;
        } else if (cur.size() + sep.size() + part.size() <= limit) {
            // The separator counts towards the limit: with limit 10 and a two-byte separator,
            // parts of 4 and 4 bytes fill a piece exactly, and a third starts another.
            cur.append(sep).append(part);
        } else {
            emit(cur);
            cur = part;
        }
    }
    emit(cur);
    return out;
}

}  // namespace brevora::docx
