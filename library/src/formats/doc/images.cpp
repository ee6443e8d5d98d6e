/*
 * Collects a document's pictures and joins them with its text chunks. The streams are opened
 * first; the character-run pages are then walked for runs that name a picture offset, each new
 * offset is resolved in the Data stream, and the run's FC becomes a text unit through the piece
 * table. Pictures of the drawing store follow, minus names already taken. Decoded bytes are
 * borrowed from the streams, so the result carries those streams with it. Damaged tables and
 * pictures only shorten the list, while streams that cannot be opened end the extraction with an
 * error.
 */
#include "formats/doc/images.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "base/file_io.h"
#include "formats/doc/doc.h"
#include "codecs/little_endian.h"

namespace brevora::doc::images {

using modes::office97::Builder;
using modes::office97::chunk_metadata;
using modes::office97::pictures_then_records;

namespace {

using le::u16;
using le::u32;

constexpr size_t PAGE = 512;
constexpr uint16_t SPRM_PIC_LOCATION = 0x6A03;

// An inline picture found in the CHPX pages: the FC of its run and its picture.
struct InlineHit {
    // FC of the run's first character; unit_indexes later turns it into a text position.
    uint32_t fc;
    odraw::DecodedBlip blip;
};

// The picture offset a run's sprms name, the last 0x6A03 winning.
std::optional<uint32_t> picture_offset(std::string_view sprms) {
    std::optional<uint32_t> found;
    size_t s = 0;
    // The top three bits of an opcode give its operand size, so sprms of no interest can be
    // stepped over. 0x6A03 >> 13 is 3, a 4-byte operand, which puts the next opcode 6 bytes on.
    while (s + 2 <= sprms.size()) {
        const uint16_t opcode = u16(sprms, s);
        size_t start = s + 2, size = 0;
        switch (opcode >> 13) {
            case 0: case 1: size = 1; break;
            case 2: case 4: case 5: size = 2; break;
            case 3: size = 4; break;
            case 7: size = 3; break;
            default:  // 6: a length byte, then the operand
                if (s + 2 >= sprms.size()) return found;
                size = static_cast<unsigned char>(sprms[s + 2]);
                start = s + 3;
                break;
        }
        // An operand cut off by the end of the run's bytes is not read; s then passes the end and
        // the loop stops with the value found before.
        if (opcode == SPRM_PIC_LOCATION && start + size <= sprms.size() && size >= 4) found = u32(sprms, start);
        s = start + size;
    }
    return found;
}

// The picture of the PICF at `o` of the Data stream, when its header is sound.
std::optional<odraw::DecodedBlip> picf_picture(std::string_view data, uint32_t o, uint64_t* steps) {
    // Added in 64 bits, so an offset near the top of the 32-bit range cannot wrap to a small one.
    // The 8 bytes cover the three fields read next.
    if (uint64_t{o} + 8 > data.size()) return std::nullopt;
    const uint32_t lcb = u32(data, o);
    const uint16_t cb_header = u16(data, o + 4);
    const uint16_t mm = u16(data, o + 6);
    if (lcb < 80 || cb_header < 68 || cb_header > lcb) return std::nullopt;
    uint64_t start = uint64_t{o} + cb_header;
    // With this mm a length byte and that many bytes lie between header and records: o = 1000,
    // cb_header = 68 and a length byte of 5 move start from 1068 to 1074.
    if (mm == 0x66) {
        if (start >= data.size()) return std::nullopt;
        start += 1 + static_cast<unsigned char>(data[start]);
    }
    // The records end with the PICF's own length or with the stream, whichever comes first, so a
    // length that is too large still leaves the present bytes readable.
    const uint64_t end = std::min<uint64_t>(uint64_t{o} + lcb, data.size());
    if (start > end) return std::nullopt;
    return find_blip_in_records_at(data, static_cast<size_t>(start), static_cast<size_t>(end), 0, steps);
}

// Inline pass: every run of the CHPX pages naming a PICF not met before, in page and run order.
std::vector<InlineHit> inline_pictures(const Fib& fib, std::string_view wd, std::string_view table,
                                       std::string_view data) {
    std::vector<InlineHit> hits;
    const uint64_t fc = fib.fc_plcf_bte_chpx, lcb = fib.lcb_plcf_bte_chpx;
    if (lcb < 8 || fc + lcb > table.size()) return hits;
    const std::string_view plc = table.substr(fc, lcb);
    // The table holds n + 1 FCs of 4 bytes, then n page numbers of 4 bytes. For lcb = 20, n is 2
    // and the page numbers stand at bytes 12 and 16.
    const uint64_t n = (lcb - 4) / 8;
    // One allowance of record visits for the whole document, not for each picture, so many offsets
    // into the same large record tree cannot multiply the work.
    uint64_t steps = std::max<uint64_t>(limits::DOC_PICTURE_WALK_MIN_RECORDS, data.size() / 8 * 4);
    std::unordered_set<uint32_t> seen;
    for (uint64_t i = 0; i < n; ++i) {
        if ((n + i) * 4 + 8 > lcb) continue;
        const uint64_t page_at = uint64_t{u32(plc, (n + 1 + i) * 4)} * PAGE;
        if (page_at + PAGE > wd.size()) continue;
        const std::string_view page = wd.substr(page_at, PAGE);
        const size_t crun = static_cast<unsigned char>(page[511]);
        // A page starts with crun + 1 FCs, followed by one offset byte per run, and ends with the
        // crun byte. At 101 runs the first two take 509 bytes and fit; at 102 they would take 514.
        if (crun == 0 || 5 * crun + 4 >= PAGE) continue;
        for (size_t r = 0; r < crun; ++r) {
            // The offset counts 2-byte words from the page start, so b = 100 points at byte 200,
            // where a length byte precedes the sprms. Zero means that the run has no properties.
            const size_t b = static_cast<unsigned char>(page[(crun + 1) * 4 + r]);
            if (b == 0) continue;
            const size_t cb = static_cast<unsigned char>(page[2 * b]);
            const size_t from = 2 * b + 1;
            const std::string_view sprms = page.substr(from, std::min(cb, PAGE - from));
            if (sprms.size() < 2) continue;
            auto offset = picture_offset(sprms);
            // The offset is marked as met before it is decoded, so one that yields no picture is
            // not tried again. The first run naming an offset decides where the picture stands.
            if (!offset || !seen.insert(*offset).second) continue;
            if (auto blip = picf_picture(data, *offset, &steps)) hits.push_back({u32(page, 4 * r), *blip});
        }
    }
    return hits;
}

// The unit index (paragraph and cell marks before the character) of each FC, or nothing for an FC
// outside the main text. The first piece in table order holding an FC gives its CP; one pass over
// the main text then counts the marks before every CP.
std::vector<std::optional<size_t>> unit_indexes(const std::vector<uint32_t>& fcs, const std::vector<Piece>& pieces,
                                                std::string_view wd) {
    const size_t q = fcs.size();
    std::vector<std::optional<uint64_t>> cps(q);
    // Queries by FC, and for each the next one still without a piece, so every piece visits only
    // the queries it answers.
    std::vector<size_t> by_fc(q);
    std::iota(by_fc.begin(), by_fc.end(), size_t{0});
    std::sort(by_fc.begin(), by_fc.end(), [&](size_t a, size_t b) { return fcs[a] < fcs[b]; });
    std::vector<size_t> next(q + 1);
    std::iota(next.begin(), next.end(), size_t{0});
    // Returns the first query at or after i that has no CP yet, or q when none is left, and
    // shortens the links it followed so that later lookups skip answered queries quickly.
    auto find = [&](size_t i) {
        size_t root = i;
        while (next[root] != root) root = next[root];
        while (next[i] != root) i = std::exchange(next[i], root);
        return root;
    };
    for (const Piece& piece : pieces) {
        const uint64_t lo = piece.byte_offset, hi = piece.byte_offset + piece.byte_length();
        auto first = std::lower_bound(by_fc.begin(), by_fc.end(), lo, [&](size_t a, uint64_t v) { return fcs[a] < v; });
        // Starts at the first query not below the piece and stops at the first one past its end.
        // Answered queries are jumped over, which is what lets the earliest piece in table order
        // win when pieces overlap.
        for (size_t k = find(static_cast<size_t>(first - by_fc.begin())); k < q && fcs[by_fc[k]] < hi; k = find(k)) {
            const uint64_t delta = fcs[by_fc[k]] - lo;
            // A compressed piece stores one byte per character, others two. Forty bytes into a
            // piece starting at CP 100 is CP 140 when compressed and CP 120 when not.
            cps[by_fc[k]] = piece.cp_start + (piece.compressed ? delta : delta / 2);
            next[k] = k + 1;
        }
    }

    std::vector<uint64_t> sorted;
    for (const auto& c : cps)
        if (c) sorted.push_back(*c);
    std::sort(sorted.begin(), sorted.end());
    // Duplicates go because several FCs may map to one CP; each distinct CP needs a single
    // counter.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<size_t> marks_below(sorted.size() + 1, 0);  // marks counted at the first CP above them
    if (!sorted.empty()) {
        // Limits the characters scanned over all pieces, since pieces may overlap and make the
        // same bytes count repeatedly. Counting ends at the first piece that would exceed what
        // remains.
        uint64_t scan = std::max<uint64_t>(limits::DOC_TEXT_BUDGET_MIN_BYTES,
                                           uint64_t{wd.size()} * limits::DOC_TEXT_BUDGET_PER_STREAM_BYTE);
        for (const Piece& piece : pieces) {
            if (piece.cp_start >= sorted.back()) continue;
            // Compared by subtraction after the offset check, so neither side can wrap. A piece
            // that runs outside the stream contributes no marks.
            if (piece.byte_offset > wd.size() || piece.byte_length() > wd.size() - piece.byte_offset) continue;
            // Characters from the last wanted CP on cannot precede any query, so the scan stops
            // just before it.
            const uint64_t count = std::min<uint64_t>(piece.cp_end, sorted.back()) - piece.cp_start;
            if (count > scan) break;
            scan -= count;
            for (uint64_t i = 0; i < count; ++i) {
                const uint32_t c = piece.compressed ? static_cast<unsigned char>(wd[piece.byte_offset + i])
                                                    : u16(wd, piece.byte_offset + 2 * i);
                if (c != 13 && c != 7) continue;
                const uint64_t cp = piece.cp_start + i;
                // Each mark is booked at the first wanted CP strictly above it, and the running
                // sum below spreads it to the later ones. For CPs 5 and 9 with marks at 3, 5 and 7
                // the counters are 1 and 2, then 1 and 3; the mark at 5 itself does not count for
                // CP 5.
                ++marks_below[std::upper_bound(sorted.begin(), sorted.end(), cp) - sorted.begin()];
            }
        }
        std::partial_sum(marks_below.begin(), marks_below.end(), marks_below.begin());
    }
    std::vector<std::optional<size_t>> out(q);
    for (size_t i = 0; i < q; ++i)
        if (cps[i]) out[i] = marks_below[std::lower_bound(sorted.begin(), sorted.end(), *cps[i]) - sorted.begin()];
    return out;
}

// The direct children of the table stream's BStore, decoded; the WordDocument stream is the delay
// stream.
std::vector<odraw::DecodedBlip> store_pictures(const Fib& fib, std::string_view table, std::string_view wd) {
    std::vector<odraw::DecodedBlip> out;
    if (fib.lcb_dgg_info == 0 || fib.fc_dgg_info >= table.size()) return out;
    // The end is clipped to the table stream, so a length that is too large still lets the records
    // present be searched.
    const size_t end = static_cast<size_t>(std::min<uint64_t>(uint64_t{fib.fc_dgg_info} + fib.lcb_dgg_info, table.size()));
    auto store = odraw::find_record_at(table, fib.fc_dgg_info, end, odraw::rt::BSTORE, 0);
    if (!store) return out;
    odraw::for_each(table, store->body_start, store->body_end, [&](const odraw::Header& h) {
        const std::string_view body = table.substr(h.body_start, h.body_end - h.body_start);
        std::optional<odraw::DecodedBlip> blip;
        // A store entry is either a bare BLIP or an FBSE; only the latter may need the
        // WordDocument stream to reach its picture. Entries that do not decode are dropped.
        if (odraw::is_blip_type(h.record_type)) blip = odraw::decode_blip(h.record_type, h.instance, body);
        else if (h.record_type == odraw::rt::FBSE) blip = odraw::decode_fbse_blip(body, wd);
        if (blip) out.push_back(*blip);
    });
    return out;
}

}  // namespace

std::optional<odraw::DecodedBlip> find_blip_in_records_at(std::string_view data, size_t start, size_t end,
                                                          size_t depth, uint64_t* steps) {
    std::optional<odraw::DecodedBlip> found;
    odraw::for_each(data, start, end, [&](const odraw::Header& h) {
        // The walk itself is not interrupted from here; once a picture is found or the steps run
        // out, the remaining headers are passed over without spending steps.
        if (found || (steps && *steps == 0)) return;
        if (steps) --*steps;
        const std::string_view body = data.substr(h.body_start, h.body_end - h.body_start);
        if (odraw::is_blip_type(h.record_type)) found = odraw::decode_blip(h.record_type, h.instance, body);
        else if (h.record_type == odraw::rt::FBSE) found = odraw::decode_fbse_embedded(body);
        else if (h.is_container() && depth < odraw::MAX_DEPTH)
            found = find_blip_in_records_at(data, h.body_start, h.body_end, depth + 1, steps);
    });
    return found;
}

Result<DocImages> extract_doc_images_bytes(std::string_view bytes) {
    auto cfb = DocCfb::open(bytes);
    if (!cfb) return std::move(cfb).error();
    auto streams = cfb->core_streams();
    if (!streams) return std::move(streams).error();
    const Fib* fib = &streams->fib;
    DocImages out;
    // The strings move to the heap before any view of them is taken, so the views and the borrowed
    // picture bytes stay valid when the result itself is moved.
    out.word_document = std::make_unique<std::string>(std::move(streams->word_document));
    out.table = std::make_unique<std::string>(std::move(streams->table));
    // A missing Data stream leaves out.data null, which skips the inline pass; the store is still
    // searched.
    if (auto data = cfb->data_stream(); data && *data) out.data = std::make_unique<std::string>(std::move(**data));
    const std::string_view w = *out.word_document, t = *out.table;

    odraw::PictureNamer namer(bytes.size());
    if (out.data) {
        std::vector<InlineHit> hits = inline_pictures(*fib, w, t, *out.data);
        auto pieces = parse_pieces_range(t, fib->fc_clx, fib->lcb_clx, 0, fib->ccp_text);
        std::vector<uint32_t> fcs;
        for (const auto& h : hits) fcs.push_back(h.fc);
        // When the piece table cannot be parsed, the pictures are kept but none gets a unit.
        const auto units = unit_indexes(fcs, pieces ? *pieces : std::vector<Piece>{}, w);
        std::vector<size_t> order(hits.size());
        std::iota(order.begin(), order.end(), size_t{0});
        // Pictures with a unit come first in unit order, those without go last. The stable sort
        // keeps page and run order among equals.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            if (!units[b]) return static_cast<bool>(units[a]);
            return units[a] && *units[a] < *units[b];
        });
        for (size_t i : order)
            if (auto name = namer.name(hits[i].blip)) out.images.push_back({units[i], std::move(*name), hits[i].blip.bytes});
    }
    std::unordered_set<std::string> names;
    for (const auto& image : out.images) names.insert(image.name);
    // Also removes repeats within the store, since each accepted name joins the set.
    for (const auto& blip : store_pictures(*fib, t, w)) {
        auto name = namer.name(blip);
        if (name && names.insert(*name).second) out.images.push_back({std::nullopt, std::move(*name), blip.bytes});
    }
    return out;
}

Result<ChunksWithImages> chunk_with_images_impl_bytes(const Builder& builder, std::string_view bytes,
                                                      std::string_view source) {
    // Loaded first, because a document without readable text is an error, whereas failing pictures
    // merely leave an empty list.
    auto paragraphs = load_doc_paragraphs_bytes(bytes);
    if (!paragraphs) return std::move(paragraphs).error();
    auto pictures = extract_doc_images_bytes(bytes);
    // Named so that the reference below has something that outlives it when extraction fails.
    const std::vector<DocImage> none;
    const std::vector<DocImage>& images = pictures ? pictures->images : none;
    return pictures_then_records(builder, std::move(paragraphs.value()), source, images,
                                 odraw::PositionKey::ParagraphIndex, chunk_metadata);
}

}  // namespace brevora::doc::images
