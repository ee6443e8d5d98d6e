// A page's regions packed into one byte string while the rest of its document is read.
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/pdf/layout/regions.h"

namespace brevora::pdf::regions {

namespace {

// A line's pieces cut where runs part; a line cut into more than 65535 (more cells than any table
// row holds) is read by its segments alone.
const std::vector<Segment>& cells_kept(const Line& l) {
    static const std::vector<Segment> none;
    return l.pieces.size() <= UINT16_MAX ? l.pieces : none;
}

// A packed line's first byte: what follows it and what it shares with the line before.
enum LineFlags : uint8_t {
    SAME_SIZE = 1,       // its size is the line's before, and not written
    SAME_LEFT = 2,       // so is its left edge
    FIXED_PITCH = 4,     // a character width and ink edge follow
    TURNED = 8,          // a direction byte follows
    CELLS = 16,          // its pieces cut where runs part follow its segments
    WHOLE_SEGMENT = 32,  // one segment, the line's text and place, not written
};
// Where a span's or segment's text stands, in the two low bits of its length: where the piece
// before it ends in the line's text, one space further, or written out after it.
enum Place : uint8_t { AT_END = 0, AFTER_SPACE = 1, OWN_TEXT = 2 };

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

class PackWriter {
public:
    explicit PackWriter(std::string& out) : out_(out) {}
    void byte(uint8_t b) { out_.push_back(static_cast<char>(b)); }
    void count(size_t v) {
        for (; v >= 0x80; v >>= 7) byte(static_cast<uint8_t>(v | 0x80));
        byte(static_cast<uint8_t>(v));
    }
    void real(float f) {
        const auto bits = std::bit_cast<std::array<char, 4>>(f);
        out_.append(bits.data(), bits.size());
    }
    // A piece of `line` whose text follows on from `from`, as its length and place (shifted left by
    // `low` to make room for that many bits of flags, or'ed in), its text after it where it stands
    // elsewhere; `from` moves past it where it stands in the line.
    void piece(const std::string& line, const std::string& text, size_t& from, unsigned low, size_t flags) {
        for (size_t at : {from, from + 1})
            if (at <= line.size() && line.compare(at, text.size(), text) == 0) {
                count(((text.size() << 2 | (at - from)) << low) | flags);
                from = at + text.size();
                return;
            }
        count(((text.size() << 2 | OWN_TEXT) << low) | flags);
        out_ += text;
    }

private:
    std::string& out_;
};

class PackReader {
public:
    explicit PackReader(std::string_view in) : in_(in) {}
    uint8_t byte() { return static_cast<uint8_t>(in_[at_++]); }
    size_t count() {
        size_t v = 0;
        for (unsigned shift = 0;; shift += 7) {
            const uint8_t b = byte();
            v |= size_t{b & 0x7Fu} << shift;
            if (b < 0x80) return v;
        }
    }
    float real() {
        std::array<char, 4> bits;
        in_.copy(bits.data(), bits.size(), at_);
        at_ += bits.size();
        return std::bit_cast<float>(bits);
    }
    std::string text(size_t size) {
        std::string out(in_.substr(at_, size));
        at_ += size;
        return out;
    }
    // A piece written by PackWriter::piece, its `low` flag bits already taken off `head`.
    std::string piece(std::string_view line, size_t head, size_t& from) {
        const size_t size = head >> 2, place = head & 3;
        if (place == OWN_TEXT) return text(size);
        const size_t at = from + place;
        from = at + size;
        return std::string(line.substr(at, size));
    }

private:
    std::string_view in_;
    size_t at_ = 0;
};

}  // namespace

Packed::Packed(const std::vector<Region>& regions) {
    // Room for every line's text and a generous head each; a page whose lines' pieces mostly stand
    // apart from their text grows it.
    size_t room = 8;
    for (const Region& r : regions)
        for (const Line& l : r) room += l.text.size() + 24 + 3 * l.spans.size() + 10 * l.segments.size();
    bytes_.reserve(room);
    PackWriter out(bytes_);
    out.count(regions.size());
    float size = 0, left = 0;  // the line before's
    for (const Region& r : regions) {
        out.count(r.size());
        for (const Line& l : r) {
            const float char_width = l.mono ? l.char_width : 0, ink_x0 = l.mono ? l.ink_x0 : 0;
            const std::vector<Segment>& cells = cells_kept(l);
            const bool whole = l.segments.size() == 1 && l.segments[0].text == l.text &&
                               same_bits(l.segments[0].x0, l.x0) && same_bits(l.segments[0].x1, l.x1);
            uint8_t flags = 0;
            if (same_bits(l.size, size)) flags |= SAME_SIZE;
            if (same_bits(l.x0, left)) flags |= SAME_LEFT;
            if (!same_bits(char_width, 0) || !same_bits(ink_x0, 0)) flags |= FIXED_PITCH;
            if (l.direction != 0) flags |= TURNED;
            if (!cells.empty()) flags |= CELLS;
            if (whole) flags |= WHOLE_SEGMENT;
            out.byte(flags);
            out.real(l.y);
            out.real(l.x1);
            if (!(flags & SAME_SIZE)) out.real(l.size);
            if (!(flags & SAME_LEFT)) out.real(l.x0);
            if (flags & FIXED_PITCH) out.real(char_width), out.real(ink_x0);
            if (flags & TURNED) out.byte(l.direction);
            size = l.size, left = l.x0;
            out.count(l.text.size());
            bytes_ += l.text;
            out.count(l.spans.size());
            size_t from = 0;  // spans follow one another through the text
            for (const Span& s : l.spans) {
                // A link's spans mostly follow one another: each pointer is kept once in a row.
                if (s.link && (links_.empty() || links_.back() != s.link)) links_.push_back(s.link);
                out.piece(l.text, s.text, from, 3, size_t{s.link != nullptr} << 2 | size_t{s.bold} << 1 | s.italic);
                if (s.link) out.count(links_.size() - 1);
            }
            auto segments = [&](const std::vector<Segment>& list) {
                out.count(list.size());
                from = 0;
                for (const Segment& s : list) {
                    out.piece(l.text, s.text, from, 0, 0);
                    out.real(s.x0);
                    out.real(s.x1);
                }
            };
            if (!whole) segments(l.segments);
            if (!cells.empty()) segments(cells);
        }
    }
    bytes_.shrink_to_fit();
}

std::vector<Region> Packed::unpack() const {
    std::vector<Region> out;
    if (bytes_.empty()) return out;
    PackReader in(bytes_);
    out.resize(in.count());
    float size = 0, left = 0;
    for (Region& r : out) {
        r.resize(in.count());
        for (Line& l : r) {
            const uint8_t flags = in.byte();
            l.y = in.real();
            l.x1 = in.real();
            l.size = flags & SAME_SIZE ? size : in.real();
            l.x0 = flags & SAME_LEFT ? left : in.real();
            if (flags & FIXED_PITCH) l.char_width = in.real(), l.ink_x0 = in.real();
            l.mono = l.char_width != 0;
            if (flags & TURNED) l.direction = in.byte();
            size = l.size, left = l.x0;
            l.text = in.text(in.count());
            size_t from = 0;
            l.spans.resize(in.count());
            for (Span& s : l.spans) {
                const size_t head = in.count();
                s.text = in.piece(l.text, head >> 3, from);
                s.bold = head & 2, s.italic = head & 1;
                if (head & 4) s.link = links_[in.count()];
            }
            auto segments = [&](std::vector<Segment>& list) {
                list.resize(in.count());
                from = 0;
                for (Segment& s : list) {
                    s.text = in.piece(l.text, in.count(), from);
                    s.x0 = in.real();
                    s.x1 = in.real();
                }
            };
            if (flags & WHOLE_SEGMENT) l.segments.push_back({l.text, l.x0, l.x1});
            else segments(l.segments);
            if (flags & CELLS) segments(l.pieces);
        }
    }
    return out;
}

}  // namespace brevora::pdf::regions
