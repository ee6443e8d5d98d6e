// The page layout passes fed glyph runs and rules directly, without a document around them: the
// ruled-table pass, the cut into regions and columns, line assembly (overprinted bold, word gaps,
// bidi reordering of right-to-left runs) and the blocks built from the lines. Glyph texts come
// from the CJK code maps (a predefined CMap and a collection, picked by the first two bytes) or
// from a small alphabet of Latin, Hebrew, Arabic, combining and CJK characters.
//
// The rest is read in records of 10 bytes: flags (bit 7 makes it a rule), x and y as signed
// 16-bit quarter points, advance, size, the word gap, and two code bytes. Every text out must be
// valid UTF-8, and a page's regions must read back the same once packed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/encoding/encoding.h"
#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/fonts/cjk.h"
#include "formats/pdf/layout/lines.h"
#include "formats/pdf/layout/regions.h"
#include "formats/pdf/layout/ruled.h"

namespace {

using namespace brevora;
using namespace brevora::pdf;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pdf_lines fuzz: %s\n", what);
    std::abort();
}

void check(std::string_view text, const char* what) {
    if (!encoding::is_valid_utf8(text)) fail(what);
}

constexpr const char* CMAP_NAMES[] = {
    "Identity-H",  "90ms-RKSJ-H",   "EUC-H",        "H",             "GBK-EUC-H",     "GBK2K-H",
    "GB-EUC-H",    "ETen-B5-H",     "B5pc-H",       "HKscs-B5-H",    "KSCms-UHC-H",   "KSC-EUC-H",
    "UniJIS-UCS2-H", "UniGB-UTF16-H", "UniCNS-UTF16-H", "UniKS-UCS2-H", "90msp-RKSJ-V", "UniJIS-UTF16-V",
};

constexpr const char* ALPHABET[] = {
    "a", "b", "e", "T", "1", "7", ".", ",", "(", ")", " ", "-", "\xe2\x80\xa2",  // bullet
    "\xd7\x90", "\xd7\x91", "\xd7\xa9",                                          // Hebrew
    "\xd8\xa8", "\xd9\x85", "\xd9\x84\xd8\xa7", "\xd9\xa3",                      // Arabic, a ligature, a digit
    "\xcc\x81", "\xd9\x8e",                                                      // combining marks
    "\xe2\x80\x8f", "\xe2\x80\x8e", "\xe2\x80\xab",                              // RLM, LRM, RLE
    "\xe4\xb8\xad", "\xe3\x80\x82", "\xef\xbc\x88",                              // CJK, ideographic stop, wide paren
    "fi", "\xef\xac\x81", "ab", "|", "\xc2\xa0",
};

float quarter(const uint8_t* p) { return static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8))) / 4; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto map = cjk::predefined(CMAP_NAMES[data[0] % std::size(CMAP_NAMES)]);
    cjk::CMap cmap = map ? *map : cjk::CMap{};
    const int8_t collection = cmap.collection >= 0 ? cmap.collection : static_cast<int8_t>(data[1] % 4);
    auto link = std::make_shared<const std::string>("https://example.com/");
    std::vector<Glyph> glyphs;
    std::vector<Rule> rules;
    uint32_t run = 0;
    constexpr size_t RECORD = 10;
    for (size_t at = 2; at + RECORD <= size; at += RECORD) {
        const uint8_t* r = data + at;
        const uint8_t flags = r[0];
        if (flags & 0x80) {
            Rule rule;
            rule.x0 = quarter(r + 1);
            rule.y0 = quarter(r + 3);
            const float length = static_cast<float>(r[5] | (r[6] << 8)) / 4;
            rule.x1 = rule.x0;
            rule.y1 = rule.y0;
            (flags & 1 ? rule.x1 : rule.y1) += length;
            rules.push_back(rule);
            continue;
        }
        Glyph g;
        g.x = quarter(r + 1);
        g.y = quarter(r + 3);
        g.size = static_cast<float>(r[6]) / 4;
        g.advance = static_cast<float>(r[5]) / 32 * (g.size > 0 ? g.size : 1);
        g.word_gap = r[7] == 0xFF ? INFINITY : static_cast<float>(r[7]) / 16;
        g.direction = (flags >> 1) & 3;
        g.bold = flags & 8;
        g.italic = flags & 16;
        if (flags & 32) g.link = link;
        if (flags & 64) ++run;
        g.run = run;
        if (flags & 1) {
            const char code[2] = {static_cast<char>(r[8]), static_cast<char>(r[9])};
            const std::string_view bytes(code, 2);
            const cjk::Code c = cmap.next(bytes, 0);
            g.text = cmap.kind == cjk::CMap::Kind::Ucs2 || cmap.kind == cjk::CMap::Kind::Utf16
                         ? cmap.unicode(c)
                         : cjk::cid_text(collection, cmap.cid(c));
        } else {
            g.text = ALPHABET[r[8] % std::size(ALPHABET)];
            if (r[9] & 1) g.text += ALPHABET[(r[9] >> 1) % std::size(ALPHABET)];
        }
        check(g.text, "a glyph's text from the code maps is not valid UTF-8");
        glyphs.push_back(std::move(g));
    }

    for (const Line& l : lines::build(glyphs)) {
        check(l.text, "a line is not valid UTF-8");
        for (const Span& s : l.spans) check(s.text, "a span is not valid UTF-8");
        for (const Segment& s : l.segments) check(s.text, "a segment is not valid UTF-8");
    }
    std::vector<Glyph> rest = glyphs;
    std::vector<std::pair<float, size_t>> counts;
    for (const ruled::Table& t : ruled::take(rest, rules)) {
        for (const auto& row : t.rows)
            for (const std::string& cell : row) check(cell, "a ruled table's cell is not valid UTF-8");
        counts.insert(counts.end(), t.line_counts.begin(), t.line_counts.end());
    }
    const std::vector<regions::Region> page = regions::split(rest);
    const std::vector<regions::Region> unpacked = regions::Packed(page).unpack();
    if (unpacked.size() != page.size()) fail("packed regions read back another count");
    for (size_t i = 0; i < page.size(); ++i) {
        if (unpacked[i].size() != page[i].size()) fail("a packed region reads back another line count");
        for (size_t k = 0; k < page[i].size(); ++k) {
            const Line& a = page[i][k];
            const Line& b = unpacked[i][k];
            if (a.text != b.text || a.spans.size() != b.spans.size() || a.segments.size() != b.segments.size())
                fail("a packed line reads back otherwise");
            for (size_t s = 0; s < a.spans.size(); ++s)
                if (a.spans[s].text != b.spans[s].text || !same_link(a.spans[s].link, b.spans[s].link))
                    fail("a packed span reads back otherwise");
            for (size_t s = 0; s < a.segments.size(); ++s)
                if (a.segments[s].text != b.segments[s].text) fail("a packed segment reads back otherwise");
            check(a.text, "a region's line is not valid UTF-8");
            counts.emplace_back(a.size, Style::non_blank_chars(a.text));
        }
    }
    const Style style = Style::of_counts(counts);
    for (const regions::Region& region : page)
        for (const Block& b : blocks::build(region, style)) {
            check(b.marker, "a list marker is not valid UTF-8");
            for (const Span& s : b.spans) check(s.text, "a block's span is not valid UTF-8");
            for (const auto& row : b.rows)
                for (const std::string& cell : row) check(cell, "a block's table cell is not valid UTF-8");
        }
    return 0;
}
