/*
 * Checks the string helpers that an EPUB package reader builds on: decoding hrefs, resolving them
 * to archive paths, recognising a navigation item and reading its entries. Each helper is called
 * directly with literal input, so no archive is opened. The tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include "formats/epub/package.h"

using namespace brevora;
namespace pkg = brevora::epub::package;

// An incomplete or non-hex escape is copied through as it stands. Bytes that decode to invalid
// UTF-8, such as a lone FF, become U+FFFD.
TEST(EpubPercentDecode, HexPairsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"a%20b", "a b"},   {"%2", "%2"},       {"%zz", "%zz"},         {"%E2%80%99", "\u2019"},
        {"%FF", "\uFFFD"},  {"a+b", "a+b"},     {"%4a%4A", "JJ"},       {"100%", "100%"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(pkg::percent_decode(in), out) << in;
}

// The fragment is cut and the query kept. A ".." removes one folder and does nothing at the root,
// so OEBPS with "../../etc/passwd" gives "etc/passwd". Empty href segments vanish, which keeps
// "/x.html" under OEBPS.
TEST(EpubResolveHref, StaysInsideTheArchive) {
    struct Case {
        const char* dir;
        const char* href;
        const char* out;
    };
    const Case cases[] = {
        {"OEBPS", "../Images/a%20b.png#f", "Images/a b.png"},
        {"OEBPS", "/x.html", "OEBPS/x.html"},
        {"", "ch.xhtml", "ch.xhtml"},
        {"OEBPS", "../../etc/passwd", "etc/passwd"},
        {"OEBPS", "https://x/a.html", "OEBPS/https:/x/a.html"},
        {"OEBPS", "a.html?q=1#x", "OEBPS/a.html?q=1"},
        {"A//B", "./c", "A//B/c"},
        {"OEBPS", "#only", "OEBPS"},
    };
    for (const auto& c : cases) EXPECT_EQ(pkg::resolve_href(c.dir, c.href), c.out) << c.dir << " + " << c.href;
}

TEST(EpubLooksLikeNavigation, PropertiesIdOrStem) {
    struct Case {
        const char* props;
        const char* id;
        const char* href;
        bool nav;
    };
    const Case cases[] = {
        {"cover-image nav", "x", "a.xhtml", true},
        {"navigation", "x", "a.xhtml", false},
        {"", "TOC", "a.xhtml", true},
        {"", "c1", "Text/Table_of_Contents.xhtml", true},
        {"", "c1", "chapter.toc.xhtml", false},
        {"", "TOC_01", "a.xhtml", false},
        {"", "c1", "nav", true},
    };
    for (const auto& c : cases) EXPECT_EQ(pkg::looks_like_navigation(c.props, c.id, c.href), c.nav) << c.id << c.href;
}

// A link needs an href and non-blank text, but need not sit inside nav. The mismatched </x> ends
// the reading: A, C and D found before it are kept, E is not.
TEST(EpubParseToc, AnchorsAndNavPoints) {
    auto toc = pkg::parse_toc(
        "<nav><a href='a.xhtml'> A &amp; B </a><a href='b'>  </a><a>none</a>"
        "<a href='c'>C<b>!</b></a></nav><a href='d'>D</a><p></x><a href='e'>E</a>");
    ASSERT_EQ(toc.size(), 3u);
    EXPECT_EQ(toc[0], std::make_pair(std::string("A & B"), std::string("a.xhtml")));
    EXPECT_EQ(toc[1].first, "C!");
    EXPECT_EQ(toc[2].second, "d");
}

