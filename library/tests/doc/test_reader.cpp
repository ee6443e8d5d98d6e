// The Word 97-2003 reader below the entry points: FIB checks, piece table, text rebuilding,
// stylesheet, PAPX pages, and paragraph extraction, with a table of hostile structures each
// giving a clear error or a documented skip.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "base/core_limits.h"
#include "formats/doc/container.h"
#include "formats/doc/properties.h"
#include "formats/doc/tables.h"
#include "formats/doc/text_extractor.h"
#include "codecs/unicode.h"

using namespace brevora;
using namespace brevora::doc;

using brevora::modes::office97::DocParagraph;
using brevora::modes::office97::ParagraphKind;
using brevora::modes::office97::TableShape;

namespace {

void put16(std::string& s, size_t off, uint16_t v) {
    if (s.size() < off + 2) s.resize(off + 2);
    s[off] = static_cast<char>(v & 0xFF);
    s[off + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t off, uint32_t v) {
    put16(s, off, static_cast<uint16_t>(v));
    put16(s, off + 2, static_cast<uint16_t>(v >> 16));
}
std::string le32(std::initializer_list<uint32_t> vs) {
    std::string s;
    for (uint32_t v : vs) put32(s, s.size(), v);
    return s;
}

// A Word 97 FIB: csw 14, cslw 22, cbRgFcLcb 93; ccpText 100, the Clx pair (5, 6).
std::string fib_stream() {
    std::string s(34 + 28 + 2 + 88 + 2 + 93 * 8, '\0');
    put16(s, 0, 0xA5EC);
    put16(s, 10, 0x0200);
    put16(s, 32, 14);
    put16(s, 62, 22);
    put32(s, 64 + 4 * 3, 100);
    put32(s, 64 + 4 * 5, 40);  // ccpHdd
    put16(s, 152, 93);
    put32(s, 154 + 8 * 33, 5);
    put32(s, 154 + 8 * 33 + 4, 6);
    return s;
}

std::string fib_error(std::string s) {
    auto r = parse_fib(s);
    return r ? "ok" : r.error().message;
}

std::string clx_of(const std::vector<uint32_t>& cps, const std::vector<uint32_t>& fcs) {
    std::string plc;
    for (uint32_t cp : cps) plc += le32({cp});
    for (uint32_t fc : fcs) {
        plc += std::string(2, '\0') + le32({fc}) + std::string(2, '\0');
    }
    return std::string(1, '\x02') + le32({static_cast<uint32_t>(plc.size())}) + plc;
}

Result<std::vector<Piece>> pieces_of(const std::string& clx, uint32_t first = 0, int32_t end = 1 << 30) {
    return parse_pieces_range(clx, 0, static_cast<uint32_t>(clx.size()), first, end);
}

std::string utf16(std::u16string s) {
    std::string out;
    for (char16_t c : s) put16(out, out.size(), c);
    return out;
}

}  // namespace

TEST(DocFib, EveryCheckInOrder) {
    const std::string ok = fib_stream();
    auto fib = parse_fib(ok);
    ASSERT_TRUE(fib.ok());
    EXPECT_EQ(fib->ccp_text, 100);
    EXPECT_EQ(fib->ccp_hdd, 40);
    EXPECT_TRUE(fib->which_table_stream);
    EXPECT_EQ(fib->fc_clx, 5u);
    EXPECT_EQ(fib->lcb_clx, 6u);

    struct Case {
        std::function<void(std::string&)> change;
        std::string message;
    };
    const Case cases[] = {
        {[](std::string& s) { s.resize(33); }, "FIB truncated at offset 0"},
        {[](std::string& s) { s.resize(35); put16(s, 32, 0); }, "FIB truncated at offset 34"},
        {[](std::string& s) { put16(s, 0, 0xA5DC); }, "Pre-Word 97 .doc files are not supported. Convert to .docx first."},
        {[](std::string& s) { put16(s, 0, 0x00AB); }, "Not a Word .doc file (unexpected magic 0x00AB)"},
        {[](std::string& s) { put16(s, 10, 0x0300); }, "Encrypted .doc files are not supported (password protected)"},
        {[](std::string& s) { s.resize(62); }, "FIB truncated at offset 62"},
        {[](std::string& s) { s.resize(100); }, "FIB truncated at offset 152"},
        {[](std::string& s) { put16(s, 62, 3); }, "FIB FibRgLw does not include ccpText"},
        {[](std::string& s) { s.resize(153); }, "FIB truncated at offset 152"},
        {[](std::string& s) { s.resize(200); }, "FIB truncated at offset 898"},
        {[](std::string& s) { put16(s, 152, 1); }, "FIB FibRgFcLcb missing entry index 1"},
        {[](std::string& s) { put16(s, 152, 13); }, "FIB FibRgFcLcb missing entry index 13"},
        {[](std::string& s) { put16(s, 152, 20); }, "FIB FibRgFcLcb missing entry index 33"},
        {[](std::string& s) { put16(s, 62, 0xFFFF); }, "FIB truncated at offset 262204"},
    };
    for (const Case& c : cases) {
        std::string bad = ok;
        c.change(bad);
        EXPECT_EQ(fib_error(bad), c.message);
    }
    // A short FIB without the optional pairs and later ccp counts still opens.
    std::string small = ok;
    put16(small, 62, 4);
    small.erase(64 + 16, 88 - 16);
    put16(small, 64 + 16, 34);
    small.resize(64 + 16 + 2 + 34 * 8);
    auto f = parse_fib(small);
    ASSERT_TRUE(f.ok()) << f.error().message;
    EXPECT_EQ(f->ccp_hdd, 0);
    EXPECT_EQ(f->lcb_dgg_info, 0u);
}

TEST(DocPieces, OffsetsClippingAndHostileTables) {
    auto p = pieces_of(clx_of({0, 10, 30}, {0x40000800, 0x00000800}));
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p->size(), 2u);
    EXPECT_EQ((*p)[0], (Piece{1024, 0, 10, true}));
    EXPECT_EQ((*p)[1], (Piece{2048, 10, 30, false}));
    // Clipped to [5, 12): one byte moved in the compressed piece, two in the UTF-16 one.
    p = pieces_of(clx_of({0, 10, 30}, {0x40000800, 0x00000800}), 5, 12);
    ASSERT_EQ(p->size(), 2u);
    EXPECT_EQ((*p)[0], (Piece{1029, 5, 10, true}));
    EXPECT_EQ((*p)[1], (Piece{2048, 10, 12, false}));
    EXPECT_TRUE(pieces_of(clx_of({0, 10}, {0}), 0, -5)->empty());
    // A Prc before the Pcdt is skipped; an unknown byte ends the Clx without pieces.
    EXPECT_EQ(pieces_of(std::string("\x01\x02\x00" "ab", 5) + clx_of({0, 4}, {0}))->size(), 1u);
    EXPECT_TRUE(pieces_of(std::string("\x07", 1) + clx_of({0, 4}, {0}))->empty());
    EXPECT_TRUE(pieces_of("")->empty());

    struct Case {
        std::string clx;
        std::string message;
    };
    const Case cases[] = {
        {std::string("\x01\x05", 2), "Piece table truncated at offset 1"},
        {std::string("\x01\x09\x00", 3), "CLX grpprl exceeds bounds"},
        {std::string("\x02\x05\x00", 3), "Piece table truncated at offset 1"},
        {std::string(1, '\x02') + le32({0xFFFFFFFF}), "CLX Plcpcd exceeds bounds"},
        {std::string(1, '\x02') + le32({7}) + std::string(7, '\0'), "Invalid Plcpcd size"},
        {std::string(1, '\x02') + le32({2}) + std::string(2, '\0'), "Invalid Plcpcd size"},
    };
    for (const Case& c : cases) {
        auto r = pieces_of(c.clx);
        ASSERT_FALSE(r.ok()) << c.message;
        EXPECT_EQ(r.error().message, c.message);
    }
    auto outside = parse_pieces_range("abc", 2, 0xFFFFFFFF, 0, 10);
    EXPECT_EQ(outside.error().message, "CLX points outside table stream");
    // Backwards and empty ranges are skipped.
    p = pieces_of(clx_of({0, 10, 5, 5, 8}, {0x40000000, 0x40000000, 0x40000000, 0x40000000}));
    ASSERT_EQ(p->size(), 2u);
    EXPECT_EQ((*p)[1].cp_start, 5u);
}

TEST(DocText, CharactersMarksAndCodeUnits) {
    std::string stream = "Ab\x93x\x81\tc\x0b" "d\x1e" "e\x13" "f\x15\r" "g\x07z";
    auto t = reconstruct_from_pieces(stream, {{0, 0, static_cast<uint32_t>(stream.size()), true}});
    EXPECT_EQ(t.text, "Ab\u201Cx\u0081 c\nd-e\rg\az");  // "f" is a field's instruction
    EXPECT_EQ(t.paragraph_starts, (std::vector<uint32_t>{0, 15, 17}));
    // UTF-16: a surrogate pair advances the CP by two; a lone surrogate becomes U+FFFD.
    std::string u = utf16(u"\xD83D\xDE00" u"a\r\xDC00\rb");
    t = reconstruct_from_pieces(u, {{0, 100, 107, false}});
    EXPECT_EQ(t.text, "\U0001F600a\r\uFFFD\rb");
    EXPECT_EQ(t.paragraph_starts, (std::vector<uint32_t>{100, 104, 106}));
    // A pair after a long run of plain text stays one character.
    std::u16string wide(32767, u'a');
    wide += u"\xD83D\xDE00\r";
    t = reconstruct_from_pieces(utf16(wide), {{0, 0, static_cast<uint32_t>(wide.size()), false}});
    EXPECT_EQ(t.text, std::string(32767, 'a') + "\U0001F600\r");
    EXPECT_EQ(t.paragraph_starts, (std::vector<uint32_t>{0, 32770}));
    // Long runs of characters past ASCII come out whole in either encoding.
    std::string accents;
    for (int i = 0; i < 300; ++i) accents += "\u00E9";
    std::u16string wide_accents(300, u'\u00E9');
    wide_accents += u"\u4E2Dx";
    t = reconstruct_from_pieces(utf16(wide_accents), {{0, 0, static_cast<uint32_t>(wide_accents.size()), false}});
    EXPECT_EQ(t.text, accents + "\u4E2Dx");
    t = reconstruct_from_pieces(std::string(300, '\xE9') + "\x80", {{0, 0, 301, true}});
    EXPECT_EQ(t.text, accents + "\u20AC");
    // A piece past the stream gives nothing and does not end the text; a cut span is kept.
    t = reconstruct_from_pieces("abc", {{50, 0, 3, true}, {1, 3, 10, true}, {0, 10, 12, false}});
    EXPECT_EQ(t.text, "bc\xE6\x89\xA1");  // "ab" as one UTF-16 unit
    EXPECT_TRUE(reconstruct_from_pieces("abc", {}).paragraph_starts.empty());
}

TEST(DocText, PlainRunsEndWhereAnotherCharacterStands) {
    // Plain text is read several characters at a time: any other character, at any place of a run,
    // reads as it reads alone.
    auto alone = [](const std::string& stream, bool compressed, ReconstructedText& into, uint32_t cp) {
        const uint32_t n = static_cast<uint32_t>(compressed ? stream.size() : stream.size() / 2);
        auto t = reconstruct_from_pieces(stream, {{0, cp, cp + n, compressed}});
        into.text += t.text;
        into.paragraph_starts.insert(into.paragraph_starts.end(), t.paragraph_starts.begin() + 1, t.paragraph_starts.end());
    };
    for (bool compressed : {true, false}) {
        std::vector<uint32_t> odd;
        if (compressed) for (uint32_t b = 0; b < 256; ++b) odd.push_back(b);
        else odd = {0x00, 0x07, 0x09, 0x0D, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xA0, 0x120, 0x17F, 0x2020, 0xFFFD};
        for (uint32_t c : odd)
            for (size_t at = 0; at < 19; ++at) {
                if (c == 0x13) continue;  // a field's start hides what follows it: covered below
                std::u16string units(19, u'q');
                units[at] = static_cast<char16_t>(c);
                std::string stream;
                ReconstructedText expected{{}, {0}};
                for (size_t k = 0; k < units.size(); ++k) {
                    const std::string one = compressed ? std::string(1, static_cast<char>(units[k]))
                                                       : utf16(std::u16string(1, units[k]));
                    stream += one;
                    alone(one, compressed, expected, static_cast<uint32_t>(k));
                }
                auto t = reconstruct_from_pieces(stream, {{0, 0, 19, compressed}});
                EXPECT_EQ(t.text, expected.text) << compressed << " " << c << " at " << at;
                EXPECT_EQ(t.paragraph_starts, expected.paragraph_starts) << compressed << " " << c << " at " << at;
            }
    }
}

TEST(DocText, FieldsKeepOnlyTheirResults) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a \x13HYPERLINK \"https://x.org/\"\x14link\x15 b", "a link b"},
        {"\x13 TOC \\o \x14\x13 PAGEREF r \\h \x14" "5\x15 next\x15.", "5 next."},  // nested in a result
        {"\x13 IF \x13 REF a \x14v\x15 = 1 \x14yes\x15!", "yes!"},                   // nested in an instruction
        {"an index term\x13 XE \"term\" \x15 stays", "an index term stays"},             // no result
        {"stray\x14 marks\x15 change nothing", "stray marks change nothing"},
        {"\x13 A \x14one\x14two\x15", "onetwo"},
        {"kept\x13 open to the end", "kept"},
        {"\x13 Q\rR \x14x\x15\ry", "\rx\ry"},  // marks in an instruction still end their units
        {"\x13 \xE9t\xE9 \x14\xE0 l\xE0\x15", "\u00E0 l\u00E0"},              // past ASCII
    };
    for (const auto& [in, want] : cases) {
        auto t = reconstruct_from_pieces(in, {{0, 0, static_cast<uint32_t>(in.size()), true}});
        EXPECT_EQ(t.text, want) << in;
        std::u16string wide;
        for (unsigned char b : in) wide += static_cast<char16_t>(b);
        auto w = reconstruct_from_pieces(utf16(wide), {{0, 0, static_cast<uint32_t>(wide.size()), false}});
        EXPECT_EQ(w.text, want) << in;
        EXPECT_EQ(w.paragraph_starts, t.paragraph_starts) << in;
    }
    auto t = reconstruct_from_pieces("\x13 Q\rR \x14x\x15\ry", {{0, 0, 11, true}});
    EXPECT_EQ(t.paragraph_starts, (std::vector<uint32_t>{0, 4, 10}));
    // A field runs on across pieces of either encoding.
    const std::string stream = "ab\x13 REF c \x14" + utf16(u"rest\x15 tail");
    t = reconstruct_from_pieces(stream, {{0, 0, 11, true}, {11, 11, 21, false}});
    EXPECT_EQ(t.text, "abrest tail");
}

TEST(DocText, LentBufferHoldsOnlyTheNewText) {
    // The text is written into the memory of a buffer the caller is done with; its old bytes
    // never show, whether the buffer is larger or smaller than the text.
    const std::string stream = "ab\rcd";
    const std::vector<Piece> pieces = {{0, 0, 5, true}};
    for (size_t old_size : {0, 3, 100}) {
        auto t = reconstruct_from_pieces(stream, pieces, nullptr, std::string(old_size, 'z'));
        EXPECT_EQ(t.text, "ab\rcd") << old_size;
        EXPECT_EQ(t.paragraph_starts, (std::vector<uint32_t>{0, 3})) << old_size;
    }
    EXPECT_EQ(reconstruct_from_pieces(stream, {}, nullptr, "zz").text, "");
}

TEST(DocText, OneRangeListedAgainAndAgainStopsAtTheCaps) {
    const std::string stream(1 << 20, 'a');
    std::vector<uint32_t> cps, fcs;
    for (uint32_t i = 0; i < 100000; ++i) {
        cps.push_back(0);
        cps.push_back(1 << 20);
        fcs.push_back(0x40000000);
        fcs.push_back(0x40000000);
    }
    cps.push_back(0);
    auto p = pieces_of(clx_of(cps, fcs), 0, INT32_MAX);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->size(), 100000u);  // every other range runs backwards
    auto t = reconstruct_from_pieces(stream, *p);
    EXPECT_GT(t.text.size(), limits::DOC_STORY_TEXT_MAX_BYTES);
    EXPECT_LE(t.text.size(), limits::DOC_STORY_TEXT_MAX_BYTES + stream.size() + 1);
    TextBudget budget{5u << 20};
    t = reconstruct_from_pieces(stream, *p, &budget);
    EXPECT_EQ(t.text.size(), 5u << 20);
    EXPECT_EQ(budget.remaining, 0u);
    // A field opened and never closed hides everything after it: what is read still counts.
    std::string open = stream;
    open[0] = '\x13';
    budget = {5u << 20};
    t = reconstruct_from_pieces(open, *p, &budget);
    EXPECT_EQ(t.text, "");
    EXPECT_EQ(budget.remaining, 0u);
    EXPECT_EQ(reconstruct_from_pieces(open, *p).text, "");  // stops at the story's cap, not after every piece
}

TEST(DocStyles, NamesAndDamagedSheets) {
    using T = StyleKind::Tag;
    const std::pair<const char*, StyleKind> names[] = {
        {"Heading 3", {T::Heading, 3}},    {"heading 12", {T::Heading, 1}}, {"Title", {T::Heading, 1}},
        {" heading ", {T::Heading, 1}},    {"Heading 0", {T::Heading, 1}},  {"Normal", {T::Normal, 0}},
        {"Default Paragraph Font", {T::Normal, 0}}, {"List Bullet 2", {T::List, 0}}, {"Caption", {T::Other, 0}},
        {"\xC3\x9C" "berschrift 2", {T::Other, 0}}, {"\xC3\xBC" "berschrift 2", {T::Heading, 2}}, {"", {T::Other, 0}},
    };
    for (const auto& [name, kind] : names) EXPECT_EQ(classify_style_name(name), kind) << name;

    auto std_entry = [](const std::u16string& name) {
        std::string body(10, '\0');
        put16(body, 10, static_cast<uint16_t>(name.size()));
        body += utf16(name) + std::string(2, '\0');
        std::string out;
        put16(out, 0, static_cast<uint16_t>(body.size()));
        return out + body;
    };
    auto sheet = [](uint16_t cstd, const std::string& stds) {
        std::string s;
        put16(s, 0, 4);
        put16(s, 2, cstd);
        put16(s, 4, 10);
        return s + stds;
    };
    std::string good = sheet(5, std_entry(u"Normal") + std::string(2, '\0') + std_entry(u"heading 2"));
    std::string cut = good + std_entry(u"List Bullet").substr(0, 6);
    auto r = parse_stylesheet(cut, 0, static_cast<uint32_t>(cut.size()));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (std::vector<StyleKind>{{T::Normal, 0}, {}, {T::Heading, 2}, {}, {}}));
    EXPECT_TRUE(parse_stylesheet(good, 0, 13)->empty());
    EXPECT_EQ(parse_stylesheet(good, 10, 0xFFFFFFF0).error().message, "Stylesheet points outside table stream");
    std::string huge = sheet(65535, std::string(14, '\x01'));
    r = parse_stylesheet(huge, 0, static_cast<uint32_t>(huge.size()));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 65535u);
    EXPECT_EQ((*r)[0], StyleKind{});
}

namespace {

// A PAPX page from (fc, grpprl) runs; a run without grpprl has bOffset 0.
std::string fkp(const std::vector<std::pair<uint32_t, std::string>>& runs, int crun_override = -1) {
    std::string page(512, '\0');
    const size_t crun = runs.size();
    page[511] = static_cast<char>(crun_override >= 0 ? crun_override : static_cast<int>(crun));
    for (size_t k = 0; k < crun; ++k) put32(page, 4 * k, runs[k].first);
    size_t top = 511;
    for (size_t k = 0; k < crun; ++k) {
        std::string g = runs[k].second;
        if (g.empty()) continue;
        if (g.size() % 2 == 0) g += '\0';
        std::string blob = std::string(1, static_cast<char>((g.size() + 1) / 2)) + g;
        top = (top - blob.size()) & ~size_t{1};
        std::memcpy(&page[top], blob.data(), blob.size());
        page[4 * (crun + 1) + 13 * k] = static_cast<char>(top / 2);
    }
    return page;
}

std::string grpprl(uint16_t istd, std::string sprms = "") {
    std::string g;
    put16(g, 0, istd);
    return g + sprms;
}

Result<std::vector<ParagraphProp>> props_of(const std::string& wd, const std::vector<uint32_t>& pages) {
    std::string plc;
    for (size_t i = 0; i <= pages.size(); ++i) plc += le32({static_cast<uint32_t>(i)});
    for (uint32_t p : pages) plc += le32({p});
    return parse_paragraph_props(wd, plc, 0, static_cast<uint32_t>(plc.size()));
}

}  // namespace

TEST(DocProps, PagesRunsAndSprms) {
    const std::string ilfo_twice = grpprl(3, std::string("\x0b\x46\x01\x00\x0b\x46\x07\x00\x0a\x26\x02\x16\x24\x01", 14));
    std::string wd = fkp({{40, ilfo_twice}, {20, grpprl(1, std::string("\x17\x24\x01", 3))}, {30, ""}});
    auto r = props_of(wd, {0});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0].fc, 20u);  // sorted by fc
    EXPECT_TRUE((*r)[0].ttp);
    EXPECT_EQ((*r)[1], (ParagraphProp{40, 3, 7, 2, true, false, false}));

    // Runs that point at one property block each get it, with their own fc.
    std::string shared = fkp({{10, grpprl(2, std::string("\x17\x24\x01", 3))}, {20, ""}, {30, grpprl(4)}});
    shared[4 * 4 + 13] = shared[4 * 4];
    r = props_of(shared, {0});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (std::vector<ParagraphProp>{{10, 2, 0, 0, false, true, false}, {20, 2, 0, 0, false, true, false},
                                              {30, 4, 0, 0, false, false, false}}));

    // Hostile pages: crun 0, 30 and 255 are skipped; a page past the stream too; one page listed
    // 100,000 times is read once; a sprm whose operand runs past the page is not applied.
    const std::string one = fkp({{5, grpprl(1)}});
    for (int crun : {0, 30, 255}) EXPECT_TRUE(props_of(fkp({{5, grpprl(1)}}, crun), {0})->empty()) << crun;
    EXPECT_TRUE(props_of(one, {1})->empty());
    EXPECT_EQ(props_of(one, std::vector<uint32_t>(100000, 0))->size(), 1u);
    std::string past = fkp({{5, grpprl(1, std::string("\x0b\x46\x09", 3))}});
    r = props_of(past, {0});
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].ilfo, 0u);
    // A variable-size sprm (spra 6) whose size byte points past the properties stops the walk.
    std::string big = fkp({{5, grpprl(1, std::string("\x00\xC6\xFF\x01", 4))}});
    EXPECT_EQ(props_of(big, {0})->size(), 1u);
    EXPECT_EQ(props_of(one, {}).value().size(), 0u);
    EXPECT_EQ(parse_paragraph_props(one, "abc", 0, 100).error().message, "PlcfBtePapx points outside table stream");
}

TEST(DocProps, IndexByParagraph) {
    ReconstructedText text{"a\rbb\rc", {0, 2, 5}};
    std::vector<Piece> pieces = {{100, 0, 3, true}, {200, 3, 6, false}, {100, 0, 3, true}};
    auto prop = [](uint32_t fc, uint16_t istd) { return ParagraphProp{fc, istd, 0, 0, false, false, false}; };
    auto r = index_by_paragraph({prop(50, 9), prop(100, 1), prop(102, 2), prop(204, 3), prop(300, 4)}, pieces, text);
    ASSERT_EQ(r.units(), 3u);
    EXPECT_EQ(r[0]->istd, 1);
    EXPECT_EQ(r[1]->istd, 2);  // CP 2 starts the second unit
    EXPECT_EQ(r[2]->istd, 3);  // fc 204: CP 5 of the UTF-16 piece
    // Overlapping pieces: the first in table order wins.
    std::vector<Piece> overlap = {{100, 10, 20, true}, {95, 0, 10, true}};
    ReconstructedText t2{"x", {0, 10, 15}};
    auto r2 = index_by_paragraph({prop(101, 7)}, overlap, t2);
    EXPECT_EQ(r2[1]->istd, 7);
}

namespace {

std::vector<DocParagraph> extract(const std::string& text, std::vector<std::optional<ParagraphProp>> props = {},
                                  std::vector<StyleKind> styles = {}) {
    ReconstructedText t{text, {}};
    return extract_paragraphs(t, UnitProps::from_dense(props), styles);
}

ParagraphProp style(uint16_t istd) { return ParagraphProp{0, istd, 0, 0, false, false, false}; }

}  // namespace

TEST(DocExtract, ClassesPagesAndTables) {
    using T = StyleKind::Tag;
    const std::vector<StyleKind> styles = {{T::Normal, 0}, {T::Heading, 2}, {T::List, 0}};
    ParagraphProp listed = style(1);
    listed.ilfo = 3;
    listed.ilvl = 1;
    auto ps = extract("Results\rResults\rplain text here.\r\rlist\rx\r", {style(1), listed, style(9), style(0), style(2)},
                      styles);
    ASSERT_EQ(ps.size(), 5u);
    EXPECT_EQ(ps[0], DocParagraph::heading("Results", 2));
    EXPECT_EQ(ps[1], DocParagraph::heading("Results", 2));  // a numbered heading: the style wins
    EXPECT_EQ(ps[2], DocParagraph::normal("plain text here."));
    EXPECT_EQ(ps[3], DocParagraph::list_item("list", 0));
    EXPECT_EQ(ps[4], DocParagraph::normal("x"));

    for (auto [text, heading] : std::vector<std::pair<const char*, bool>>{
             {"Quarterly Results", true}, {"Quarterly results", false}, {"SUMMARY OF 2023", true},
             {"Introduction.", false}, {"A", false}, {"2023", false}, {"One Two Three Four Five Six Seven Eight Nine Ten", true},
             {"One Two Three Four Five Six Seven Eight Nine Ten Eleven", false}, {"\xC3\x89t\xC3\xA9 Chaud", true}}) {
        EXPECT_EQ(looks_like_heading(text), heading) << text;
    }

    // A page break inside a paragraph is a space; one at a paragraph's start is a PageBreak and
    // the rest of the paragraph stays, on the new page.
    ps = extract("Before\fafter\r\f\fnext page text here.\rlast line here.");
    ASSERT_EQ(ps.size(), 5u);
    EXPECT_EQ(ps[0].text, "Before after");
    EXPECT_EQ(ps[0].page, 0u);
    EXPECT_TRUE(ps[1].kind.is(ParagraphKind::Tag::PageBreak));
    EXPECT_EQ(ps[1].page, 0u);
    EXPECT_EQ(ps[2].page, 1u);
    EXPECT_EQ(ps[3].text, "next page text here.");
    EXPECT_EQ(ps[3].page, 2u);
    EXPECT_EQ(ps[4].page, 2u);
    EXPECT_FALSE(extract("no breaks here.")[0].page);

    ParagraphProp row_end = style(0);
    row_end.ttp = true;
    ps = extract("a\ab\a\ac\ad\a\a", {std::nullopt, std::nullopt, row_end, std::nullopt, std::nullopt, row_end});
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].text, "| a | b |\n| --- | --- |\n| c | d |");
    EXPECT_EQ(ps[0].table, (TableShape{2, 2, 4}));
    // Without row-end properties the empty cell marks end rows; one row has no separator.
    ps = extract("x|y\az\a\aafter text.");
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].text, "| x\\|y | z |");
    EXPECT_EQ(ps[1].text, "after text.");
    EXPECT_EQ(extract("line\none|two||\a\a")[0].text, "| line one\\|two\\|\\| |");  // a line break is a space
    EXPECT_TRUE(extract(" \a\a").empty());
}

TEST(DocExtract, GuessedHeadingsHeadBodyText) {
    using T = StyleKind::Tag;
    const std::vector<StyleKind> styles = {{T::Normal, 0}, {T::Other, 0}, {T::List, 0}};
    auto kinds = [&](const std::string& text, std::vector<std::optional<ParagraphProp>> props = {}) {
        std::string out;
        for (const auto& p : extract(text, props, styles)) {
            out += p.kind.is(ParagraphKind::Tag::Heading) ? "H" : p.kind.is(ParagraphKind::Tag::Normal) ? "N"
                 : p.kind.is(ParagraphKind::Tag::ListItem) ? "L" : p.kind.is(ParagraphKind::Tag::Table) ? "T" : "B";
        }
        return out;
    };
    EXPECT_EQ(kinds("Quarterly Results\rsales grew in every region.\r"), "HN");
    EXPECT_EQ(kinds("Quarterly Results\rsales grew.\r", {style(0), style(0)}), "HN");  // the Normal style
    EXPECT_EQ(kinds("Body Text\rsales grew.\r", {style(1), style(0)}), "NN");          // another style
    EXPECT_EQ(kinds("Quarterly Results\rBody Text\r", {style(0), style(1)}), "NN");   // heads no body text
    EXPECT_EQ(kinds("Ingredients\rflour\r", {std::nullopt, style(2)}), "HL");         // heads a list
    EXPECT_EQ(kinds("Summary\r\fsales grew.\r"), "HBN");                              // across a break
    EXPECT_EQ(kinds("P1\rP2\rP3"), "NNN");                                            // labels in a row
    EXPECT_EQ(kinds("Price List\rTea\a3\a\a"), "NT");                                 // before a table
    EXPECT_EQ(kinds("sales grew.\rClosing Words"), "NN");                             // at the end
}

TEST(DocExtract, UnitTextCollapsesWhiteSpaceAnywhereInARun) {
    // The pieces side by side in every order of three, and each of them at every place of a long
    // line of words: the text is the unit's white space (page marks included) collapsed, trimmed.
    const std::vector<std::string> parts = {"ab", " ", "  ", "\xC2\xA0", "\f", "\n", "\t", "\xE2\x80\x83", "\xC3\xA9",
                                            "\x7F", "x.y", "\x01", " q ", "\xE2\x80\x8B", " !"};
    std::vector<std::string> texts;
    for (const auto& a : parts)
        for (const auto& b : parts)
            for (const auto& c : parts) texts.push_back(a + b + c);
    for (const auto& part : parts)
        for (size_t at = 0; at <= 23; ++at) texts.push_back(std::string("one two three four five").insert(at, part));
    for (const std::string& text : texts) {
        auto out = extract_paragraphs(ReconstructedText{text, {0}}, UnitProps(), {});
        std::erase_if(out, [](const DocParagraph& p) { return p.kind.is(ParagraphKind::Tag::PageBreak); });
        const std::string expected = unicode::collapse_white_space(text);
        if (expected.empty()) {
            EXPECT_TRUE(out.empty()) << text;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << text;
        EXPECT_EQ(out[0].text, expected) << text;
    }
    // Stray bytes (never in a rebuilt story) each become U+FFFD, three times their size.
    const std::pair<std::string, std::string> stray[] = {
        {std::string(40, '\x80'), [] { std::string r; for (int i = 0; i < 40; ++i) r += "\uFFFD"; return r; }()},
        {"a \x80  b\xFF", "a \uFFFD b\uFFFD"},
    };
    for (const auto& [text, expected] : stray) {
        auto out = extract_paragraphs(ReconstructedText{text, {0}}, UnitProps(), {});
        ASSERT_EQ(out.size(), 1u) << text;
        EXPECT_EQ(out[0].text, expected) << text;
    }
}

TEST(DocExtract, WideTableBombIsCapped) {
    std::string text;
    text += "a\a\a";
    for (int i = 0; i < 100000; ++i) text += "b\a";
    text += "\a";
    for (int i = 0; i < 30000; ++i) text += "c\a\a";
    auto ps = extract(text);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].table->columns, limits::DOC_TABLE_MAX_COLUMNS);
    EXPECT_LE(ps[0].text.size(), limits::DOC_TABLE_MARKDOWN_MAX_BYTES + 8 * limits::DOC_TABLE_MAX_COLUMNS);
    EXPECT_LT(ps[0].table->rows, 30002u);
}
