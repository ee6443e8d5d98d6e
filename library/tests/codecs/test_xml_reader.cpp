// The pull XML reader: event sequences, errors with positions, slice against pull source, the
// depth cap, hostile inputs and unescape.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/core_limits.h"
#include "codecs/xml_reader.h"
#include "xml_events.h"

namespace brevora::xml {
namespace {

using testing::pull_events;
using testing::slice_events;
using V = std::vector<std::string>;

// One row of the event table. The expected events are spelled as slice_events prints them, the
// kind first and then the content, as in "Start:a" or "Text:AT". A row closes with "Eof@" and the
// position at the end of the input, or with "Error:", the message and the position. Malformed
// attributes stand inside the brackets behind a "!".
struct EventCase {
    const char* label;
    std::string input;
    V events;
};

// Built once, on the first call, and handed out by reference. EventSequences checks the rows
// against the slice reader and PullSourceEqualsSlice feeds the same inputs through a pull source,
// so a row added here is covered by both tests.
const std::vector<EventCase>& event_cases() {
    static const std::vector<EventCase> cases = {
        {"self-closing tag is one Empty", "<a/>", {"Empty:a", "Eof@4"}},
        {"start and end stay two events", "<a></a>", {"Start:a", "End:a", "Eof@7"}},
        {"Empty with attributes and space", "<w:br w:type=\"page\" />", {"Empty:w:br[w:type=page]", "Eof@22"}},
        {"reference splits text", "<p>AT&amp;T</p>", {"Start:p", "Text:AT", "Reference:amp", "Text:T", "End:p", "Eof@15"}},
        {"numeric references arrive as names",
         "<p>&#38;&#x26;</p>",
         {"Start:p", "Reference:#38", "Reference:#x26", "End:p", "Eof@18"}},
        {"'>' inside a double-quoted value", "<a x=\">\">t</a>", {"Start:a[x=>]", "Text:t", "End:a", "Eof@14"}},
        {"'>' inside a single-quoted value", "<a x = '>\"'/>", {"Empty:a[x=>\"]", "Eof@13"}},
        {"malformed attribute before a good one", "<a b c=\"1\"/>", {"Empty:a[!b,c=1]", "Eof@12"}},
        {"unquoted value, then a good one", "<a b=1 c='2'/>", {"Empty:a[!b=1,c=2]", "Eof@14"}},
        {"attribute without a name, then a good one", "<a =\"1\" b='2'/>", {"Empty:a[!=\"1\",b=2]", "Eof@15"}},
        {"attribute without a value at the end", "<a x= />", {"Empty:a[!x]", "Eof@8"}},
        {"quote not after '=' opens no value", "<a b\"c d='>'/>", {"Empty:a[!b\"c,d=>]", "Eof@14"}},
        {"repeated names all delivered", "<a x='1' x='2'/>", {"Empty:a[x=1,x=2]", "Eof@16"}},
        {"raw values, references kept", "<a t='A &amp; B'/>", {"Empty:a[t=A &amp; B]", "Eof@18"}},
        {"no space between attributes", "<a x='1'y='2'/>", {"Empty:a[x=1,y=2]", "Eof@15"}},
        {"white-space-only text delivered", "<a> \n\t</a>", {"Start:a", "Text: \n\t", "End:a", "Eof@10"}},
        {"invalid UTF-8 passes through", "<a>\xFF\xC3</a>", {"Start:a", "Text:\xFF\xC3", "End:a", "Eof@9"}},
        {"text after the root and at the end", "<a/>x", {"Empty:a", "Text:x", "Eof@5"}},
        {"byte-order mark skipped", "\xEF\xBB\xBF<a/>", {"Empty:a", "Eof@7"}},
        {"byte-order mark only at the start", "<a>\xEF\xBB\xBF</a>", {"Start:a", "Text:\xEF\xBB\xBF", "End:a", "Eof@10"}},
        {"declaration with attributes",
         "<?xml version=\"1.0\" encoding='UTF-8'?><r/>",
         {"Decl:xml[version=1.0,encoding=UTF-8]", "Empty:r", "Eof@42"}},
        {"processing instruction", "<?pi  data ?><r/>", {"PI:pi|data ", "Empty:r", "Eof@17"}},
        {"comment with dashes and '>'", "<!-- a > - b --><r/>", {"Comment: a > - b ", "Empty:r", "Eof@20"}},
        {"CDATA with markup inside", "<r><![CDATA[<x>&amp;]]]]></r>", {"Start:r", "CData:<x>&amp;]]", "End:r", "Eof@29"}},
        {"DOCTYPE with internal subset skipped as one token",
         "<!DOCTYPE r [<!ENTITY e \"a>]b\"><!-- ]> --><?p ]>?>]><r>&e;</r>",
         {"DocType: r [<!ENTITY e \"a>]b\"><!-- ]> --><?p ]>?>]", "Start:r", "Reference:e", "End:r", "Eof@62"}},
        {"billion laughs: entity declarations are inert",
         "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><l>&b;</l>",
         {"DocType: l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]", "Start:l",
          "Reference:b", "End:l", "Eof@93"}},
        {"truncated document with open elements is Eof",
         "<office:document-content><office:body>",
         {"Start:office:document-content", "Start:office:body", "Eof@38"}},
        {"end tag with trailing space", "<a></a >", {"Start:a", "End:a", "Eof@8"}},
        {"prefixed names raw", "<w:p><w:r/></w:p>", {"Start:w:p", "Empty:w:r", "End:w:p", "Eof@17"}},
        {"empty input", "", {"Eof@0"}},

        // Errors: every event before the failure is delivered; the position is where the faulty
        // token starts.
        {"end tag does not match", "<a><b></a>",
         {"Start:a", "Start:b", "Error:end tag </a> does not match the open element <b>@6"}},
        {"end tag with nothing open", "x</a>", {"Text:x", "Error:end tag </a> with no open element@1"}},
        {"input ends inside a tag", "<a><b x='>", {"Start:a", "Error:input ends inside a tag@3"}},
        {"input ends inside an end tag", "<a></a", {"Start:a", "Error:input ends inside an end tag@3"}},
        {"lone '<' at the end", "<a><", {"Start:a", "Error:input ends inside a tag@3"}},
        {"unterminated comment", "<a><!-- x -", {"Start:a", "Error:input ends inside a comment@3"}},
        {"unterminated CDATA", "<a><![CDATA[x]]", {"Start:a", "Error:input ends inside a CDATA section@3"}},
        {"cut CDATA opening", "<a><![CDA", {"Start:a", "Error:input ends inside markup@3"}},
        {"unterminated PI", "<?xml version='1.0'", {"Error:input ends inside a processing instruction@0"}},
        {"unterminated DOCTYPE", "<!DOCTYPE r [ <!-- ]> -->", {"Error:input ends inside a DOCTYPE@0"}},
        {"input ends inside a reference", "<a>x&am", {"Start:a", "Text:x", "Error:input ends inside a reference@4"}},
        {"'&' that starts no reference", "<a>A & B</a>", {"Start:a", "Text:A ", "Error:'&' starts no reference@5"}},
        {"empty reference", "<a>&;</a>", {"Start:a", "Error:empty reference \"&;\"@3"}},
        {"unknown '<!' markup", "<!ELEMENT x>", {"Error:unknown markup after \"<!\"@0"}},
        {"space after '<'", "a < b", {"Text:a ", "Error:element name expected after '<'@2"}},
        {"'<' inside a tag", "<a <b>", {"Error:'<' inside a tag@0"}},
        {"PI without target", "<? x?>", {"Error:processing instruction without a target@0"}},
        {"malformed start tag", "<a=\"1\">", {"Error:malformed start tag <a=\"1\"@0"}},
        {"malformed end tag", "<a></a b>", {"Start:a", "Error:malformed end tag </a b>@3"}},
    };
    return cases;
}

TEST(XmlReader, EventSequences) {
    for (const EventCase& c : event_cases()) EXPECT_EQ(slice_events(c.input), c.events) << c.label;
}

// The pull source must give the very events, errors and positions of the slice, whatever the
// buffer size and however the source cuts its reads.
TEST(XmlReader, PullSourceEqualsSlice) {
    std::vector<std::string> docs;
    for (const EventCase& c : event_cases()) docs.push_back(c.input);
    // A byte-order mark, declaration and DOCTYPE open the long document, and each of its 200
    // paragraphs mixes many token kinds, with a '>' inside a quoted value. Repetition shifts where
    // tokens fall against the buffer's end, so the cuts land in many different places.
    std::string big = "\xEF\xBB\xBF<?xml version='1.0'?><!DOCTYPE d [<!ENTITY x 'y'>]><d>";
    for (int i = 0; i < 200; ++i)
        big += "<w:p w:rsid=\"00A1\" x='>" + std::to_string(i) + "'><w:t xml:space='preserve'> text &amp; more " +
               std::to_string(i) + "</w:t><!-- c --><![CDATA[x]]><?pi d?><e/></w:p>";
    big += "</d>";
    docs.push_back(big);
    // Two text runs of 5,000 bytes, far longer than the small buffers below, must still come out
    // as one Text event each, with the reference between them.
    docs.push_back(std::string(5000, 'x') + "&amp;" + std::string(5000, 'y'));
    for (const std::string& doc : docs) {
        const V want = slice_events(doc);
        std::vector<size_t> buffers;
        // Buffers of 1 to 17 bytes force refills inside names, quotes and delimiters: the nine
        // bytes that open a CDATA section, for one, do not fit the first eight sizes.
        for (size_t b = 1; b <= 17; ++b) buffers.push_back(b);
        buffers.push_back(Reader::BUFFER_SIZE);
        // Each buffer size meets pieces of 1 byte, 7 bytes and 1 MiB, which makes 54 runs a
        // document. The assertion ends the test at the first mismatch.
        for (size_t buffer : buffers)
            for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20})
                ASSERT_EQ(pull_events(doc, buffer, piece), want)
                    << "buffer " << buffer << " piece " << piece << " doc " << doc.substr(0, 60);
    }
}

TEST(XmlReader, PositionIsWhereTheNextReadStarts) {
    // The tokens take 3, 2, 5 and 4 bytes, so the positions after them are 3, 5, 10 and 14. The
    // loop tests the kind after recording the position, which is why 14 comes twice: Eof consumes
    // nothing.
    Reader r(std::string_view("<a>xy&amp;</a>"));
    Event ev;
    std::vector<uint64_t> at;
    do {
        ASSERT_TRUE(r.next(ev));
        at.push_back(r.position());
    } while (ev.kind != EventKind::Eof);
    EXPECT_EQ(at, (std::vector<uint64_t>{3, 5, 10, 14, 14}));
}

TEST(XmlReader, AfterEofOrErrorTheReaderRepeats) {
    Reader done(std::string_view("<a/>"));
    Event ev;
    ASSERT_TRUE(done.next(ev));
    // The call before the loop returned the Empty event. The first round reaches the end and the
    // two after it ask again, where next must go on succeeding with Eof.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(done.next(ev));
        EXPECT_EQ(ev.kind, EventKind::Eof);
    }
    // The good element after the stray end tag is there to catch a reader that carries on past its
    // error: the second call must fail again, with the position still at 0.
    Reader bad(std::string_view("</x><a/>"));
    EXPECT_FALSE(bad.next(ev));
    EXPECT_FALSE(bad.next(ev));
    EXPECT_EQ(bad.error()->position, 0u);
}

TEST(XmlReader, DepthCapAcceptsExactlyTheLimit) {
    const size_t cap = limits::XML_MAX_DEPTH;
    // Start tags alone are enough, because input that ends with elements open gives Eof and no
    // error.
    auto nest = [](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += "<a>";
        return s;
    };
    const std::string at_cap = nest(cap);
    Reader ok(at_cap);
    Event ev;
    size_t starts = 0;
    while (ok.next(ev) && ev.kind != EventKind::Eof) ++starts;
    EXPECT_EQ(ok.error(), nullptr);
    EXPECT_EQ(starts, cap);
    EXPECT_EQ(ok.depth(), cap);

    std::string deep = nest(cap + 1);
    Reader over(deep);
    while (over.next(ev) && ev.kind != EventKind::Eof) {
    }
    ASSERT_NE(over.error(), nullptr);
    EXPECT_EQ(over.error()->message, "elements nested deeper than 10000 levels");
    // Each tag is three bytes long and as many as the cap are accepted, so the refused one starts
    // at 3 * cap, byte 30000 for the 10000 levels the message names. A change of XML_MAX_DEPTH
    // needs that message changed here too.
    EXPECT_EQ(over.error()->position, 3 * cap);
    // Empty elements at the limit do not count as nesting.
    const std::string with_empties = at_cap + "<b/><b/>";
    // With the depth already at the cap, an empty element would go one level too deep if it were
    // counted as an open one.
    Reader empties(with_empties);
    while (empties.next(ev) && ev.kind != EventKind::Eof) {
    }
    EXPECT_EQ(empties.error(), nullptr);
}

TEST(XmlReader, HugeTokensAreOneEventThroughTheSmallBuffer) {
    // A 20 MB text node, comment and attribute value each arrive whole, in both inputs.
    const std::string blob(20u << 20, 'x');
    const std::string doc = "<a v='" + blob + "'>" + blob + "<!--" + blob + "--></a>";
    for (int pull = 0; pull < 2; ++pull) {
        // Round 0 reads the slice and round 1 this source, in pieces of 64 KiB. It is declared
        // before the reader, which goes back to it for more bytes and so must not outlive it.
        testing::PieceSource src(doc, 1 << 16);
        std::unique_ptr<Reader> r = pull ? std::make_unique<Reader>(src) : std::make_unique<Reader>(doc);
        Event ev;
        ASSERT_TRUE(r->next(ev));
        EXPECT_EQ(ev.attributes().begin()->value.size(), blob.size());
        ASSERT_TRUE(r->next(ev));
        EXPECT_EQ(ev.kind, EventKind::Text);
        EXPECT_EQ(ev.content.size(), blob.size());
        ASSERT_TRUE(r->next(ev));
        EXPECT_EQ(ev.kind, EventKind::Comment);
        EXPECT_EQ(ev.content.size(), blob.size());
    }
}

// A Source failure arrives as the reader's error after the events read before it.
TEST(XmlReader, SourceFailureIsAnError) {
    // A source that delivers five bytes and then fails on each later call. It ignores the room
    // offered, so the reader's buffer must have space for those five; the 16 bytes below do.
    struct Failing final : Source {
        int calls = 0;
        Expected<size_t, std::string> read(char* out, size_t) override {
            if (calls++ == 0) {
                std::memcpy(out, "<a>te", 5);
                return size_t{5};
            }
            return std::string("CRC error");
        }
    } src;
    Reader r(src, 16);
    // The text "te" is not delivered, as more of it could have followed. The error stands at 5,
    // the end of the bytes received, and not at 3 where the cut text began, unlike the errors in
    // the markup itself.
    EXPECT_EQ(testing::all_events(r), (V{"Start:a", "Error:CRC error@5"}));
}

TEST(XmlReader, LocalName) {
    // What follows the last colon counts, so several colons leave only the final piece and a
    // trailing colon leaves an empty name.
    EXPECT_EQ(local_name("w:p"), "p");
    EXPECT_EQ(local_name("p"), "p");
    EXPECT_EQ(local_name("a:b:c"), "c");
    EXPECT_EQ(local_name("x:"), "");
}

// One row for unescape. An empty error marks a row that must succeed; in a failing row out stays
// empty and is not compared.
struct UnescapeCase {
    std::string in;
    std::string out;    // when ok
    std::string error;  // "" when ok; else message@position
};

TEST(XmlUnescape, Table) {
    // Replacement is a single pass: the ampersand that a reference yields is not read again, so an
    // escaped "&lt;" comes out as those four characters and not as '<'. Numeric references take
    // leading zeros and hex digits of either case, but the x must be small and a sign is refused.
    const UnescapeCase cases[] = {
        {"plain", "plain", ""},
        {"", "", ""},
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'", ""},
        {"AT&amp;T", "AT&T", ""},
        {"&amp;lt;", "&lt;", ""},
        {"&#65;&#x41;&#x4a;&#x4A;", "AAJJ", ""},
        {"&#0065;", "A", ""},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF", ""},
        {"&#x2013;", "\xE2\x80\x93", ""},
        {"a&nbsp;b", "", "unknown entity &nbsp;@1"},
        {"&AMP;", "", "unknown entity &AMP;@0"},
        {"x&#xD800;", "", "character reference &#xD800; is not a Unicode scalar value@1"},
        {"&#x110000;", "", "character reference &#x110000; is not a Unicode scalar value@0"},
        {"&#99999999999999999999;", "", "character reference &#99999999999999999999; is not a Unicode scalar value@0"},
        {"&#;", "", "bad character reference &#;@0"},
        {"&#x;", "", "bad character reference &#x;@0"},
        {"&#+65;", "", "bad character reference &#+65;@0"},
        {"&#X41;", "", "bad character reference &#X41;@0"},
        {"&#12a;", "", "bad character reference &#12a;@0"},
        {"ok &amp no end", "", "reference without ';'@3"},
        {"&;", "", "unknown entity &;@0"},
        {"In\xC0ro &amp; \xE2\x82", "In\xEF\xBF\xBDro & \xEF\xBF\xBD", ""},  // bytes that are no UTF-8
    };
    for (const UnescapeCase& c : cases) {
        auto r = unescape(c.in);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().message;
            EXPECT_EQ(*r, c.out) << c.in;
        } else {
            ASSERT_FALSE(r.ok()) << c.in;
            // The position is the byte offset of the reference's '&' in the value: "x&#xD800;"
            // fails at 1, one byte in.
            EXPECT_EQ(r.error().message + "@" + std::to_string(r.error().position), c.error) << c.in;
        }
    }
}

}  // namespace
}  // namespace brevora::xml
