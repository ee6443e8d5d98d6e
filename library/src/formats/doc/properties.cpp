/*
 * Reads styles and paragraph properties and attaches the properties to text units. Style names
 * become kinds, kept at their original indexes. The property pages yield one entry per run, sorted
 * by FC; a sweep over the pieces then converts each FC to a CP and the CP to the unit containing
 * it. That sweep relies on the FC order, and lookups in the result rely on finish() having sorted
 * its entries.
 */
#include "formats/doc/properties.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <queue>
#include <string>
#include <unordered_set>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "text/headings.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "codecs/little_endian.h"

namespace brevora::doc {

using text::heading_level_from_name;

namespace {

using le::u16;
using le::u32;

constexpr size_t FKP_SIZE = 512;

// The operand size of a sprm from its spra (top three bits of the opcode); -1 for a size byte.
int operand_size(uint16_t opcode) {
    switch (opcode >> 13) {
        case 0: case 1: return 1;
        case 2: case 4: case 5: return 2;
        case 3: return 4;
        case 7: return 3;
        default: return -1;
    }
}

void apply_sprms(std::string_view grpprl, ParagraphProp& prop) {
    size_t pos = 0;
    // The subtraction cannot wrap, because pos moves only past bytes already checked to exist.
    while (grpprl.size() - pos >= 2) {
        const uint16_t opcode = u16(grpprl, pos);
        pos += 2;
        int size = operand_size(opcode);
        if (size < 0) {
            if (pos >= grpprl.size()) return;
            size = static_cast<unsigned char>(grpprl[pos]);
            ++pos;
        }
        // A truncated operand ends the walk; what earlier sprms set remains. When an opcode
        // repeats, its last complete occurrence wins.
        if (grpprl.size() - pos < static_cast<size_t>(size)) return;
        const std::string_view operand = grpprl.substr(pos, static_cast<size_t>(size));
        pos += static_cast<size_t>(size);
        const bool bit = !operand.empty() && (operand[0] & 1);
        switch (opcode) {
            case 0x2407: prop.page_break_before = bit; break;
            case 0x2416: prop.in_table = bit; break;
            case 0x2417: prop.ttp = bit; break;
            // This opcode's size class is one byte, so the operand is never empty here.
            case 0x260A: prop.ilvl = static_cast<uint8_t>(operand[0]); break;
            case 0x460B: prop.ilfo = u16(operand, 0); break;
            default: break;
        }
    }
}

void read_fkp(std::string_view page, std::vector<ParagraphProp>& out) {
    const size_t crun = static_cast<unsigned char>(page[FKP_SIZE - 1]);
    // rgfc ((crun + 1) × 4 bytes) and the BX entries (crun × 13) must fit before the crun byte.
    if (crun == 0 || (crun + 1) * 4 + crun * 13 > FKP_SIZE - 1) return;
    // Each 13-byte BX entry begins with the offset of its property block, counted in 2-byte words;
    // zero means that the run has none.
    const size_t bx_at = (crun + 1) * 4;
    // Paragraphs alike share one property block: each is read once a page. A page holds at most
    // 29 runs, so their places after `first` fit a byte.
    const size_t first = out.size();
    std::array<uint8_t, 256> read_at;
    // 0xFF marks a block not read yet. It cannot clash with a real place, as those stay below 29.
    read_at.fill(0xFF);
    for (size_t k = 0; k < crun; ++k) {
        const size_t b_offset = static_cast<unsigned char>(page[bx_at + 13 * k]);
        if (b_offset == 0) continue;
        if (read_at[b_offset] != 0xFF) {
            // Everything but the FC comes from the shared block, so the copy only needs its own
            // run's FC.
            ParagraphProp prop = out[first + read_at[b_offset]];
            prop.fc = u32(page, 4 * k);
            out.push_back(prop);
            continue;
        }
        size_t start = 2 * b_offset;
        if (start > FKP_SIZE - 2) continue;
        size_t len;
        const size_t cb = static_cast<unsigned char>(page[start]);
        // A nonzero first byte gives 2 * cb - 1 bytes after it: cb = 5 means 9, a 2-byte style
        // index and 7 bytes of sprms. After a zero, the second byte counts whole words, so 5 there
        // means 10 bytes.
        if (cb != 0) {
            if (cb == 1) continue;  // too short for a style index
            len = 2 * cb - 1;
            start += 1;
        } else {
            const size_t cb2 = static_cast<unsigned char>(page[start + 1]);
            if (cb2 == 0) continue;
            len = 2 * cb2;
            start += 2;
        }
        if (start > FKP_SIZE - 2) continue;
        // A block that claims to run past the page is cut at its end, and its complete sprms still
        // apply.
        const std::string_view props = page.substr(start, std::min(len, FKP_SIZE - start));
        if (props.size() < 2) continue;
        ParagraphProp prop;
        prop.fc = u32(page, 4 * k);
        prop.istd = u16(props, 0);
        apply_sprms(props.substr(2), prop);
        // Recorded only for a block that gave a property, and before the push, so the size is the
        // place the new entry will take.
        read_at[b_offset] = static_cast<uint8_t>(out.size() - first);
        out.push_back(prop);
    }
}

}  // namespace

// Works on the trimmed name with ASCII letters lowered. Prefixes decide, so "List Bullet 2" is a
// list, while "normal" must match as a whole.
StyleKind classify_style_name(std::string_view raw) {
    std::string name(unicode::trim(raw));
    ascii_lower_in_place(name);
    auto heading = [](std::string_view rest) {
        const std::string digits = heading_level_from_name(rest);
        // A heading or title whose remainder gives no leading digit from 1 to 9 gets level 1.
        const uint8_t level = !digits.empty() && digits[0] >= '1' && digits[0] <= '9' ? digits[0] - '0' : 1;
        return StyleKind{StyleKind::Tag::Heading, level};
    };
    std::string_view n = name;
    if (n.empty()) return {};
    if (n.substr(0, 7) == "heading") return heading(n.substr(7));
    if (n.substr(0, 5) == "title") return heading(n.substr(5));
    // The literal is split because the following b would otherwise be read as part of the hex
    // escape. The prefix is 12 bytes: two for the first letter and ten for the rest.
    if (n.substr(0, 12) == "\xC3\xBC" "berschrift") return heading(n.substr(12));
    if (n == "default paragraph font" || n == "normal") return {StyleKind::Tag::Normal, 0};
    for (std::string_view list : {"list paragraph", "list bullet", "list number"})
        if (n.substr(0, list.size()) == list) return {StyleKind::Tag::List, 0};
    return {};
}

Result<std::vector<StyleKind>> parse_stylesheet(std::string_view table, uint32_t fc, uint32_t lcb) {
    // Summed in 64 bits so that a large offset plus length cannot wrap and pass the check.
    if (table.size() < uint64_t{fc} + lcb) return ChunkError{"Stylesheet points outside table stream"};
    std::vector<StyleKind> out;
    if (lcb <= 13) return out;
    const std::string_view stsh = table.substr(fc, lcb);
    const size_t cstd = u16(stsh, 2);
    const size_t base = u16(stsh, 4);
    // The count comes from the file, so the early reservation is capped; a larger real count just
    // grows the vector.
    out.reserve(std::min(cstd, limits::DOC_STYLE_RESERVE));
    // The first field is the size of the header that follows it, which puts the first style 2
    // bytes after that size.
    size_t pos = 2 + size_t{u16(stsh, 0)};
    for (size_t k = 0; k < cstd; ++k) {
        if (pos > stsh.size() || stsh.size() - pos < 2) break;
        const size_t cb = u16(stsh, pos);
        pos += 2;
        if (cb == 0) {
            // Paragraphs refer to styles by position, so an empty or damaged slot still takes a
            // default entry; leaving it out would shift all later styles.
            out.emplace_back();
            continue;
        }
        if (stsh.size() - pos < cb) {
            out.emplace_back();
            break;
        }
        const std::string_view std_bytes = stsh.substr(pos, cb);
        pos += cb;
        if (cb < base + 2) {
            out.emplace_back();
            continue;
        }
        const size_t cch = u16(std_bytes, base);
        // The name's length in UTF-16 units stands at base, its text right after. With base = 10
        // and cch = 6 the entry needs at least 10 + 2 + 12 = 24 bytes.
        if (cb < base + 2 + 2 * cch) {
            out.emplace_back();
            continue;
        }
        out.push_back(classify_style_name(encoding::decode_utf16(std_bytes.substr(base + 2, 2 * cch), false)));
    }
    // Fills up the slots after an early stop, so every index below the declared count is valid.
    out.resize(cstd);
    return out;
}

Result<std::vector<ParagraphProp>> parse_paragraph_props(std::string_view word_document, std::string_view table,
                                                         uint32_t fc, uint32_t lcb) {
    std::vector<ParagraphProp> out;
    if (lcb <= 7) return out;
    if (table.size() < uint64_t{fc} + lcb) return ChunkError{"PlcfBtePapx points outside table stream"};
    const std::string_view plc = table.substr(fc, lcb);
    const size_t n = (plc.size() - 4) / 8;
    std::unordered_set<uint32_t> seen;  // a page listed again adds nothing new
    for (size_t i = 0; i < n; ++i) {
        // The page numbers follow n + 1 FCs: with n = 2 they start at byte 12.
        const uint32_t pn = u32(plc, 4 * (n + 1 + i));
        const uint64_t at = uint64_t{pn} * FKP_SIZE;
        if (at + FKP_SIZE > word_document.size()) continue;
        if (!seen.insert(pn).second) continue;
        read_fkp(word_document.substr(at, FKP_SIZE), out);
    }
    // Pages usually come in order already; sorting is then left out.
    auto by_fc = [](const ParagraphProp& a, const ParagraphProp& b) { return a.fc < b.fc; };
    // Stable, so entries with the same FC keep page order. index_by_paragraph needs ascending FCs.
    if (!std::is_sorted(out.begin(), out.end(), by_fc)) std::stable_sort(out.begin(), out.end(), by_fc);
    return out;
}

UnitProps UnitProps::from_dense(const std::vector<std::optional<ParagraphProp>>& dense) {
    UnitProps out;
    for (size_t i = 0; i < dense.size(); ++i)
        if (dense[i]) out.set(i, *dense[i]);
    out.finish();
    // The unit count includes units without a property, which have no entry of their own.
    out.units_ = dense.size();
    return out;
}

void UnitProps::finish() {
    // Stable: of two properties of one unit the later one stays. Units usually come in order.
    auto by_unit = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(entries_.begin(), entries_.end(), by_unit))
        std::stable_sort(entries_.begin(), entries_.end(), by_unit);
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // Skips an entry when the next one has the same unit, so the last of a group survives.
        // Compaction in place works because kept never passes i.
        if (i + 1 < entries_.size() && entries_[i + 1].first == entries_[i].first) continue;
        entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
}

// Binary search over sorted entries, valid only after finish(). A unit without a property gives a
// null pointer.
const ParagraphProp* UnitProps::operator[](size_t unit) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), unit,
                               [](const auto& e, size_t u) { return e.first < u; });
    return it != entries_.end() && it->first == unit ? &it->second : nullptr;
}

UnitProps index_by_paragraph(const std::vector<ParagraphProp>& props, const std::vector<Piece>& pieces,
                             const ReconstructedText& text) {
    const std::vector<uint32_t>& starts = text.paragraph_starts;
    UnitProps out;
    out.units_ = starts.size();
    if (starts.empty() || pieces.empty()) return out;
    // Properties come in fc order: a sweep over the pieces sorted by their first byte keeps the
    // pieces that have begun, and the first of them in table order that still holds the fc wins.
    std::vector<size_t> by_offset(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) by_offset[i] = i;
    std::stable_sort(by_offset.begin(), by_offset.end(),
                     [&](size_t a, size_t b) { return pieces[a].byte_offset < pieces[b].byte_offset; });
    // The smallest index is on top, so among overlapping pieces the one listed first answers.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> active;  // table order
    size_t next = 0;
    for (const ParagraphProp& prop : props) {
        while (next < by_offset.size() && pieces[by_offset[next]].byte_offset <= prop.fc) active.push(by_offset[next++]);
        // A piece that ended before this fc ended before every later one too.
        while (!active.empty()) {
            const Piece& p = pieces[active.top()];
            if (prop.fc < p.byte_offset + p.byte_length()) break;
            active.pop();
        }
        // An FC that no begun piece still holds lies outside this story's text and is dropped.
        if (active.empty()) continue;
        const Piece& piece = pieces[active.top()];
        const uint64_t delta = prop.fc - piece.byte_offset;
        const uint64_t cp = uint64_t{piece.cp_start} + (piece.compressed ? delta : delta / 2);
        // Finds the last start not above the CP: with starts 0, 10 and 25, CP 12 belongs to unit
        // 1. A CP before the first start has no unit here.
        auto it = std::upper_bound(starts.begin(), starts.end(), cp);
        if (it == starts.begin()) continue;
        // Several properties may land in one unit; finish() then keeps the one with the highest
        // FC, the last one set.
        out.set(static_cast<size_t>(it - starts.begin()) - 1, prop);
    }
    out.finish();
    return out;
}

}  // namespace brevora::doc
