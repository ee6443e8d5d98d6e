#include "formats/doc/container.h"

#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "codecs/utf16_kernels.h"
#include "codecs/unicode.h"
#include "codecs/little_endian.h"

namespace brevora::doc {

namespace {

using le::u16;
using le::u32;

ChunkError missing(std::string_view what) { return ChunkError{fmt::format("Missing {} stream \u2014 not a valid .doc file", what)}; }

}  // namespace

Result<DocCfb> DocCfb::open(std::string_view bytes) {
    auto cf = ole2::CompoundFile::open(bytes);
    if (!cf) return ChunkError{fmt::format("Cannot open .doc file (invalid CFB format): {}", cf.error())};
    return DocCfb(std::move(cf.value()));
}

Result<std::string> DocCfb::word_document_stream() {
    auto ref = cf_.open_stream("/WordDocument");
    if (!ref) return missing("WordDocument");
    auto data = cf_.read(*ref);
    if (!data) return ChunkError{fmt::format("Failed to read WordDocument stream: {}", data.error().message)};
    return std::move(data.value());
}

Result<std::string> DocCfb::table_stream(bool use_1table) {
    const char* path = use_1table ? "/1Table" : "/0Table";
    auto ref = cf_.open_stream(path);
    if (!ref) return missing(path);
    auto data = cf_.read(*ref);
    if (!data) return ChunkError{fmt::format("Failed to read {}: {}", path, data.error().message)};
    return std::move(data.value());
}

Result<CoreStreams> DocCfb::core_streams() {
    auto wd = word_document_stream();
    if (!wd) return std::move(wd).error();
    auto fib = parse_fib(*wd);
    if (!fib) return std::move(fib).error();
    auto table = table_stream(fib->which_table_stream);
    if (!table) return std::move(table).error();
    return CoreStreams{std::move(wd.value()), *fib, std::move(table.value())};
}

Result<std::optional<std::string>> DocCfb::data_stream() {
    auto ref = cf_.open_stream("/Data");
    if (!ref) return std::optional<std::string>();
    auto data = cf_.read(*ref);
    if (!data) return ChunkError{fmt::format("Failed to read Data stream: {}", data.error().message)};
    return std::optional<std::string>(std::move(data.value()));
}

Result<Fib> parse_fib(std::string_view s) {
    auto truncated = [](uint64_t off) { return ChunkError{fmt::format("FIB truncated at offset {}", off)}; };
    if (s.size() < 34) return truncated(0);
    Fib fib;
    fib.w_ident = u16(s, 0);
    if (fib.w_ident == 0xA5DC) return ChunkError{"Pre-Word 97 .doc files are not supported. Convert to .docx first."};
    if (fib.w_ident != 0xA5EC) return ChunkError{fmt::format("Not a Word .doc file (unexpected magic 0x{:04X})", fib.w_ident)};
    const uint16_t flags = u16(s, 10);
    // Encrypted text and tables read as garbage or as a misleading piece-table error.
    if (flags & 0x0100) return ChunkError{"Encrypted .doc files are not supported (password protected)"};
    const uint64_t csw = u16(s, 32);
    const uint64_t cslw_at = 34 + 2 * csw;
    if (s.size() < cslw_at + 2) return truncated(cslw_at);
    const uint64_t cslw = u16(s, cslw_at);
    const uint64_t lw_at = cslw_at + 2;
    if (s.size() < lw_at + 4 * cslw) return truncated(lw_at + 4 * cslw);
    if (cslw < 4) return ChunkError{"FIB FibRgLw does not include ccpText"};
    auto lw = [&](uint64_t i) -> int32_t {
        return i < cslw ? static_cast<int32_t>(u32(s, lw_at + 4 * i)) : 0;
    };
    fib.ccp_text = lw(3);
    fib.ccp_ftn = lw(4);
    fib.ccp_hdd = lw(5);
    fib.ccp_mcr = lw(6);
    fib.ccp_atn = lw(7);
    fib.ccp_edn = lw(8);
    fib.ccp_txbx = lw(9);
    fib.ccp_hdr_txbx = lw(10);
    const uint64_t cb_at = lw_at + 4 * cslw;
    if (s.size() < cb_at + 2) return truncated(cb_at);
    const uint64_t cb = u16(s, cb_at);
    const uint64_t pairs_at = cb_at + 2;
    if (s.size() < pairs_at + 8 * cb) return truncated(pairs_at + 8 * cb);
    for (uint64_t required : {1, 13, 33})
        if (cb <= required) return ChunkError{fmt::format("FIB FibRgFcLcb missing entry index {}", required)};
    auto pair = [&](uint64_t i, uint32_t& fc, uint32_t& lcb) {
        if (i >= cb) return;
        fc = u32(s, pairs_at + 8 * i);
        lcb = u32(s, pairs_at + 8 * i + 4);
    };
    pair(1, fib.fc_stshf, fib.lcb_stshf);
    pair(13, fib.fc_plcf_bte_papx, fib.lcb_plcf_bte_papx);
    pair(33, fib.fc_clx, fib.lcb_clx);
    pair(12, fib.fc_plcf_bte_chpx, fib.lcb_plcf_bte_chpx);
    pair(50, fib.fc_dgg_info, fib.lcb_dgg_info);
    fib.which_table_stream = (flags & 0x0200) != 0;
    return fib;
}

Result<std::vector<Piece>> parse_pieces_range(std::string_view table, uint32_t fc_clx, uint32_t lcb_clx,
                                              uint32_t first_cp, int32_t end_cp_signed) {
    if (table.size() < uint64_t{fc_clx} + lcb_clx) return ChunkError{"CLX points outside table stream"};
    const std::string_view clx = table.substr(fc_clx, lcb_clx);
    const uint32_t end_cp = end_cp_signed < 0 ? 0 : static_cast<uint32_t>(end_cp_signed);
    auto truncated = [](uint64_t off) { return ChunkError{fmt::format("Piece table truncated at offset {}", off)}; };
    std::vector<Piece> pieces;
    uint64_t pos = 0;
    while (pos < clx.size()) {
        const unsigned char kind = static_cast<unsigned char>(clx[pos]);
        if (kind == 1) {
            if (clx.size() - pos < 3) return truncated(pos + 1);
            const uint64_t next = pos + 3 + u16(clx, pos + 1);
            if (next > clx.size()) return ChunkError{"CLX grpprl exceeds bounds"};
            pos = next;
            continue;
        }
        if (kind != 2) return pieces;
        if (clx.size() - pos < 5) return truncated(pos + 1);
        const uint64_t lcb = u32(clx, pos + 1);
        if (clx.size() < pos + 5 + lcb) return ChunkError{"CLX Plcpcd exceeds bounds"};
        if (lcb < 4 || (lcb - 4) % 12 != 0) return ChunkError{"Invalid Plcpcd size"};
        const uint64_t n = (lcb - 4) / 12;
        const uint64_t cps = pos + 5;
        const uint64_t pcds = cps + 4 * (n + 1);
        for (uint64_t k = 0; k < n; ++k) {
            const uint32_t a = u32(clx, cps + 4 * k), b = u32(clx, cps + 4 * (k + 1));
            if (b <= first_cp || a >= end_cp || b <= a) continue;
            const uint32_t s = std::max(first_cp, a), e = std::min(end_cp, b);
            if (e <= s) continue;
            const uint32_t fc = u32(clx, pcds + 8 * k + 2);
            const bool compressed = (fc & 0x40000000u) != 0;
            const uint64_t base = fc & 0x3FFFFFFFu;
            const uint64_t skipped = s - a;
            pieces.push_back({compressed ? base / 2 + skipped : base + 2 * skipped, s, e, compressed});
        }
        return pieces;
    }
    return pieces;
}

namespace {

// WHATWG windows-1252 for 0x80 to 0x9F; the unassigned bytes keep their own code points.
constexpr std::array<char16_t, 32> CP1252_HIGH = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// What the text keeps of a character: nothing (control characters and field marks), the
// character itself, or a replacement. A tab keeps the gap between the words around it; a
// non-breaking hyphen (stored as 0x1E) stays a hyphen.
inline char32_t filtered(char32_t c) {
    if (c >= 0x20 && c != 0x7F) return c;
    switch (c) {
        case 0x07: case 0x0A: case 0x0C: case 0x0D: return c;
        case 0x09: return U' ';
        case 0x0B: return U'\n';
        case 0x1E: return U'-';
        default: return 0;
    }
}

// Where the text stands among nested fields. A field runs from its begin mark (0x13) through
// its instruction, then a separator (0x14) and its result, to its end mark (0x15); a field without
// a separator has no result. Only the results are text: a character is kept when no open field
// around it is still in its instruction. Stray separators and end marks change nothing.
class FieldState {
public:
    bool hiding() const { return in_instruction_ != 0; }
    void mark(char32_t c) {
        if (c == 0x13) {
            open_.push_back(true);
            ++in_instruction_;
        } else if (!open_.empty()) {
            const bool instruction = open_.back();
            if (c == 0x15) open_.pop_back();
            else open_.back() = false;
            if (instruction) --in_instruction_;
        }
    }

private:
    std::vector<bool> open_;  // per open field, innermost last: still in its instruction
    size_t in_instruction_ = 0;
};

// The text being rebuilt and the one rule both decoders keep characters by: control characters
// filtered, field instructions hidden (fields may cross pieces), a paragraph or cell mark starting
// the next unit. Characters read but dropped as instructions count against the caps as if
// written: a field left open would otherwise let the same range be read again and again for
// nothing.
struct Keeper {
    ReconstructedText out;
    FieldState fields;
    uint64_t hidden = 0;

    uint64_t written() const { return out.text.size() + hidden; }

    // A run of plain text: no mark, field or control.
    void plain(const char* bytes, size_t n) {
        if (fields.hiding()) hidden += n;
        else out.text.append(bytes, n);
    }
    // A character that is not simply text, at CP `cp`.
    void keep(char32_t c, uint64_t cp) {
        if (c >= 0x20 && c < 0x7F) {
            if (fields.hiding()) ++hidden;
            else out.text.push_back(static_cast<char>(c));
            return;
        }
        if (c == 0x13 || c == 0x14 || c == 0x15) {
            fields.mark(c);
            return;
        }
        c = filtered(c);
        if (c == 0) return;
        // Marks inside an instruction still end their unit: units are counted by marks alone
        // wherever paragraphs are paired with their properties and pictures.
        const bool mark = c == 0x0D || c == 0x07;
        if (fields.hiding() && !mark) {
            ++hidden;
            return;
        }
        unicode::append_utf8(out.text, c);
        if (mark) out.paragraph_starts.push_back(static_cast<uint32_t>(cp + 1));
    }
};

inline bool plain_byte(unsigned char b) { return b >= 0x20 && b < 0x7F; }

// A compressed piece: one byte per character, windows-1252. Plain ASCII text is copied a run at a
// time.
void decode_8bit(std::string_view span, uint64_t cp_start, Keeper& k) {
    for (size_t i = 0; i < span.size();) {
        const unsigned char b = static_cast<unsigned char>(span[i]);
        if (plain_byte(b)) {
            size_t j = i + 1;
            // Eight bytes at a time: each v < 0x80 with v + 0x60 reaching 0x80 (v >= 0x20)
            // and v + 1 staying below it (v < 0x7F).
            constexpr uint64_t BIT = 0x8080808080808080ULL;
            for (uint64_t w; j + 8 <= span.size(); j += 8) {
                std::memcpy(&w, span.data() + j, 8);
                if ((w & BIT) || ((w + 0x6060606060606060ULL) & ~(w + 0x0101010101010101ULL) & BIT) != BIT)
                    break;
            }
            while (j < span.size() && plain_byte(static_cast<unsigned char>(span[j]))) ++j;
            k.plain(span.data() + i, j - i);
            i = j;
            continue;
        }
        if (b >= 0x80) {
            // Every character of the upper half is kept as itself: no mark, field or control.
            if (k.fields.hiding()) {
                ++k.hidden;
            } else {
                char bytes[4];
                k.out.text.append(bytes, unicode::encode_utf8(bytes, b <= 0x9F ? CP1252_HIGH[b - 0x80] : b));
            }
        } else {
            k.keep(b, cp_start + i);
        }
        ++i;
    }
}

// An uncompressed piece, decoded as UTF-16LE decodes (a surrogate without its partner is U+FFFD),
// the units of plain ASCII several at a time (their low bytes are the text); a character's CP
// counts UTF-16 code units, so a surrogate pair advances it by two.
void decode_utf16(std::string_view span, uint64_t cp_start, Keeper& k) {
    const auto* p = reinterpret_cast<const unsigned char*>(span.data());
    const size_t units = span.size() / 2;
    auto unit = [p](size_t i) { return uint32_t{p[2 * i]} | uint32_t{p[2 * i + 1]} << 8; };
    auto plain4 = [p](size_t i) {
        uint64_t w;
        std::memcpy(&w, p + 2 * i, 8);
        if (w & 0xFF80FF80FF80FF80ULL) return false;  // a unit outside ASCII
        // In each 16-bit lane v < 0x80: v + 0x60 reaches 0x80 when v >= 0x20, and v + 1
        // stays below it when v < 0x7F.
        constexpr uint64_t BIT = 0x0080008000800080ULL;
        return ((w + 0x0060006000600060ULL) & ~(w + 0x0001000100010001ULL) & BIT) == BIT;
    };
    // Plain characters, and those past ASCII as UTF-8, gather in a small buffer, appended
    // before anything else is kept.
    char run[256];
    size_t held = 0;
    auto flush = [&] {
        k.plain(run, held);
        held = 0;
    };
    for (size_t i = 0; i < units;) {
        // Eight plain units at a time, their low bytes packed into the run.
        for (;;) {
            const size_t n = utf16_units::pack_printable_le(p, i, units, run + held, sizeof run - held);
            i += n;
            held += n;
            if (held + 8 <= sizeof run || i + 8 > units) break;
            flush();
        }
        if constexpr (std::endian::native == std::endian::little) {
            for (; i + 4 <= units && plain4(i); i += 4) {
                if (held + 4 > sizeof run) flush();
                uint64_t w;
                std::memcpy(&w, p + 2 * i, 8);
                const uint64_t x = w | (w >> 8);  // the low bytes of the units, in pairs
                const uint32_t four = static_cast<uint32_t>((x & 0xFFFF) | ((x >> 16) & 0xFFFF0000));
                std::memcpy(run + held, &four, 4);
                held += 4;
            }
        }
        if (i < units && plain_byte(p[2 * i]) && p[2 * i + 1] == 0) {
            if (held == sizeof run) flush();
            run[held++] = static_cast<char>(p[2 * i]);
            ++i;
            continue;
        }
        if (i >= units) break;
        const uint32_t u = unit(i);
        if (u >= 0x80 && (u < 0xD800 || u > 0xDFFF)) {
            // A character of the BMP past ASCII is kept as itself (no mark, field or
            // control), encoded into the run, which holds only kept text.
            if (k.fields.hiding()) {
                ++k.hidden;
            } else {
                if (held + 3 > sizeof run) flush();
                held += unicode::encode_utf8(run + held, u);
            }
            ++i;
            continue;
        }
        flush();
        char32_t c = u;
        size_t used = 1;
        if (u >= 0xD800 && u <= 0xDFFF) {
            const uint32_t next = i + 1 < units ? unit(i + 1) : 0;
            if (u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
                used = 2;
            } else {
                c = 0xFFFD;
            }
        }
        k.keep(c, cp_start + i);
        i += used;
    }
    flush();
}

}  // namespace

ReconstructedText reconstruct_from_pieces(std::string_view stream, const std::vector<Piece>& pieces, TextBudget* budget,
                                          std::string room) {
    Keeper k;
    k.out.text = std::move(room);
    k.out.text.clear();
    if (pieces.empty()) return std::move(k.out);
    k.out.paragraph_starts.push_back(pieces.front().cp_start);
    // Room for the usual case (one byte of UTF-8 per character), within the caps.
    uint64_t expected = 0;
    for (const Piece& piece : pieces)
        if (piece.byte_offset < stream.size())
            expected += std::min<uint64_t>(piece.cp_end - piece.cp_start, stream.size() - piece.byte_offset);
    expected = std::min<uint64_t>(expected, limits::DOC_STORY_TEXT_MAX_BYTES);
    if (budget) expected = std::min<uint64_t>(expected, budget->remaining);
    k.out.text.reserve(static_cast<size_t>(expected));
    for (const Piece& piece : pieces) {
        if (k.written() > limits::DOC_STORY_TEXT_MAX_BYTES) break;
        if (budget && budget->remaining == 0) break;
        if (piece.byte_offset > stream.size()) continue;
        const uint64_t before = k.written();
        const uint64_t len = std::min<uint64_t>(piece.byte_length(), stream.size() - piece.byte_offset);
        const std::string_view span = stream.substr(piece.byte_offset, len);
        if (piece.compressed) decode_8bit(span, piece.cp_start, k);
        else decode_utf16(span, piece.cp_start, k);
        if (budget) {
            const uint64_t written = k.written() - before;
            budget->remaining = written >= budget->remaining ? 0 : budget->remaining - written;
        }
    }
    return std::move(k.out);
}
}  // namespace brevora::doc
