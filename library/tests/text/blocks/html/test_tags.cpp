#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "text/blocks/html/html_blocks.h"
#include "text/blocks/html/tag_index.h"

namespace brevora::html {
namespace {

using text::html::find_block_end;
using text::html::find_matching_tag_end;
using text::html::parse_tag_at;
using text::html::skip_non_element_markup;

TEST(HtmlTags, ParseTagAt) {
    struct Case {
        const char* text;
        bool found;
        const char* name;
        size_t end;
        bool closing;
        bool is_void;
    };
    const std::vector<Case> cases = {
        {"<P class=x>", true, "p", 11, false, false},
        {"< \n/Div >", true, "div", 9, true, false},
        {"<br>", true, "br", 4, false, true},
        {"</img>", true, "img", 6, true, true},
        {"<x-y/>", true, "x-y", 6, false, true},
        {"<Custom-Element-X a=1>", true, "custom-element-x", 22, false, false},  // unknown names lowered too
        // A quoted attribute value runs to its closing quote, '>' and all.
        {"<a title='>'>", true, "a", 13, false, false},
        {"<p title=\"a>b\">", true, "p", 15, false, false},
        {"<a b = '>' c=\">\">", true, "a", 17, false, false},
        {"<a x\"y=\">\">", true, "a", 11, false, false},      // a quote inside a name is a character
        {"<a b=x'y>z'>", true, "a", 9, false, false},          // and so is one inside an unquoted value
        {"<img alt='a>'/>", true, "img", 15, false, true},
        {"<a title='x>y", true, "a", 12, false, false},        // never closed: the next '>' ends it
        {"<a title=\"x>\"", false, "", 0, false, false},     // cut by the end of the text
        {"<!doctype>", false, "", 0, false, false},
        {"<?xml?>", false, "", 0, false, false},
        {"< ", false, "", 0, false, false},
        {"<p", false, "", 0, false, false},
        {"x<p>", false, "", 0, false, false},
    };
    for (const auto& c : cases) {
        auto t = parse_tag_at(c.text, 0);
        ASSERT_EQ(t.has_value(), c.found) << c.text;
        if (!t) continue;
        EXPECT_EQ(t->name, c.name) << c.text;
        EXPECT_EQ(t->end, c.end) << c.text;
        EXPECT_EQ(t->closing, c.closing) << c.text;
        EXPECT_EQ(t->is_void, c.is_void) << c.text;
    }
    // A tag's end found far past its name, where the first look (a few dozen bytes) sees neither
    // '>' nor quote, or a quote only: the same reading as a short tag's.
    const std::string pad(70, ' '), word(70, 'x');
    const struct {
        std::string text;
        size_t end;
        bool is_void;
    } far[] = {
        {"<a href=" + word + ">z", 79, false},
        {"<a" + pad + "title='>'>z", 82, false},
        {"<a title=\"" + word + ">\">z", 83, false},
        {"<br" + pad + "/>", 75, true},
        {"<p" + pad + "title='x>y", 81, false},
    };
    for (const auto& c : far) {
        auto t = parse_tag_at(c.text, 0);
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(t->end, c.end) << c.text;
        EXPECT_EQ(t->is_void, c.is_void) << c.text;
    }
}

TEST(HtmlTags, SkipNonElementMarkup) {
    struct Case {
        const char* text;
        std::optional<size_t> end;
    };
    const std::vector<Case> cases = {
        {"<!---->x", 7},          // cannot close on its own opening dashes: "<!--" then "-->"
        {"<!-->x-->", 5},   // "<!-->" and "<!--->" are whole comments
        {"<!--->x-->", 6},
        {"<!-- open", 9},
        {"<![CDATA[a]]>b", 13},
        {"<![CDATA[a", 10},
        {"<?pi > x ?>y", 11},
        {"<?pi > x", 6},
        {"<?pi", 4},
        {"<!DOCTYPE html>", 15},
        {"<!x", 3},
        {"<p>", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(skip_non_element_markup(c.text, 0), c.end) << c.text;
}

TEST(HtmlTags, RemoveComments) {
    // "<!-->" and "<!--->" are whole comments; a longer one cannot close on its own dashes.
    EXPECT_EQ(text::html::remove_comments("a<!-- x -->b<!--->c-->d"), "abc-->d");
    EXPECT_EQ(text::html::remove_comments("a<!--->b"), "ab");
    EXPECT_EQ(text::html::remove_comments("a<!-->b<!---- c -->d"), "abd");
    EXPECT_EQ(text::html::remove_comments("a<!-- never closed <p>x</p>"), "a");
    // A comment is told from other uses of '!' and of "<!": at the text's ends, after a '!' of
    // text, and cut short by the end.
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        {"<!--x-->a", "a"},           {"a!--b<!--c-->!", "a!--b!"}, {"a<!<!--b-->c", "a<!c"},
        {"!<!DOCTYPE x><!--->y", "!<!DOCTYPE x>y"}, {"a<!-", "a<!-"}, {"a<!--", "a"},
        {"a<!!--b", "a<!!--b"},       {"<!", "<!"},
        // Several, each stretch between them moved down in the text's own buffer.
        {"a<!--1-->bc<!--2-->d<!-->e<!--->f<!-- g", "abcdef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::html::remove_comments(c.text), c.kept) << c.text;
        std::string in_place = c.text;
        text::html::remove_comments_in_place(in_place);
        EXPECT_EQ(in_place, c.kept) << c.text;
    }
}

TEST(HtmlTags, MatchingAndBlockEnds) {
    struct Case {
        const char* text;
        const char* name;
        bool found;
        size_t matching;
        size_t block;
    };
    // Positions are just after the first start tag.
    const std::vector<Case> cases = {
        {"<p>a</p>b", "p", true, 8, 8},
        {"<div><div></div></div>x", "div", true, 22, 22},
        {"<p>a<p/>b</p>", "p", true, 13, 13},           // a self-closing p does not nest
        {"<p>a<!-- </p> -->b", "p", false, 18, 9},      // only the matching search skips markup
        {"<p>a<p>b", "p", false, 8, 4},                  // implied by the next p
        {"<p>a<div>b", "p", false, 10, 4},
        {"<p>a<span><div>b</span>c</div>", "p", false, 30, 24},  // inside span nothing closes p
        {"<li>a<b>x</b><li>b", "li", false, 18, 13},
        {"<li>a</ul>", "li", false, 10, 5},
        {"<p>a<br><hr>b", "p", false, 13, 8},  // hr closes p although it is void
        {"<dt>a<dd>b", "dt", false, 10, 5},
        {"<option>a<optgroup>", "option", false, 19, 9},
        {"<h1>a<p>b", "h1", false, 9, 9},
        // Names the reader does not know nest in any case, compared whole however long.
        {"<x-y>a<X-Y>b</x-y></X-Y>c", "x-y", true, 24, 24},
        {"<custom-element-x>a<Custom-Element-X>b<custom-element-y>c</custom-element-x></CUSTOM-element-x>d",
         "custom-element-x", true, 95, 95},
        {"<blockquote>a<blockquotex>b</blockquote>c", "blockquote", true, 40, 40},
    };
    for (const auto& c : cases) {
        size_t pos = parse_tag_at(c.text, 0)->end;
        auto m = find_matching_tag_end(c.text, pos, c.name);
        EXPECT_EQ(m.first, c.found) << c.text;
        EXPECT_EQ(m.second, c.matching) << c.text;
        EXPECT_EQ(find_block_end(c.text, pos, c.name), c.block) << c.text;
    }
    EXPECT_FALSE(find_matching_tag_end("<p>", 3, "p").first);
    EXPECT_FALSE(find_matching_tag_end("<p>", 99, "p").first);
}

// A text of 1 to 40 pieces drawn at random.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& pieces) {
    std::string text;
    const int len = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < len; ++k) text += pieces[rng() % pieces.size()];
    return text;
}

// The tag index must answer exactly as the plain scan does, for whole texts and for slices cut
// anywhere (slices cut markup and tags in two, which then read differently).
TEST(HtmlTags, IndexAgreesWithPlainScan) {
    const std::vector<std::string> pieces = {"<p>",   "</p>", "<li>",      "</li>", "<ul>", "</ul>", "<p/>",  "<b>",
                                             "</b>",  "x",    " ",         "<",     ">",    "\"",    "<![CDATA[", "]]>",
                                             "<?",    "?>",   "<!",        "<table>", "</table>", "<div>", "</ P >", "<LI >"};
    std::mt19937 rng(12345);
    const std::vector<std::string> names = {"p", "li", "ul", "table", "b"};
    for (int round = 0; round < 400; ++round) {
        const std::string text = random_text(rng, pieces);
        text::html::detail::TagIndexed indexed(text);
        const text::html::detail::Source& whole = indexed.source();
        for (int q = 0; q < 12; ++q) {
            size_t a = rng() % (text.size() + 1);
            size_t b = a + rng() % (text.size() - a + 1);
            text::html::detail::Source slice = whole.slice(a, b);
            const std::string plain_text = text.substr(a, b - a);
            text::html::detail::Source plain(plain_text);
            for (size_t pos = 0; pos <= slice.size(); ++pos) {
                for (const auto& n : names) {
                    ASSERT_EQ(text::html::detail::matching_tag_end(slice, pos, n), text::html::detail::matching_tag_end(plain, pos, n))
                        << "text [" << text << "] slice " << a << ".." << b << " pos " << pos << " name " << n;
                    ASSERT_EQ(text::html::detail::block_end(slice, pos, n), text::html::detail::block_end(plain, pos, n))
                        << "text [" << text << "] slice " << a << ".." << b << " pos " << pos << " name " << n;
                }
            }
        }
    }
}

// Text stripped and elements found with the tags the index lists must read as with a scan of the
// text alone, for slices cut anywhere: cut tags and markup, a '<' of text (cut by the end or not),
// quoted values holding '>' or never closed, and the elements that leave a line break or a space.
TEST(HtmlTags, StripFromIndexAgreesWithPlainScan) {
    const std::vector<std::string> pieces = {"<p>",   "</p>",  "<li>",  "</li>", "<td>",   "</th>",  "<br>",  "<b>",
                                             "</b>",  "x",     " ",     "\n",    "<",      ">",      "\"",    "'",
                                             "<!--",  "-->",   "<?",    "<!",    "&amp;",  "&lt;",   "<a href=\"x>y\">",
                                             "<a title='>", "<x", "</ P >", "<LI >", "<h1>", "<ul>", "</ul>", "<hr/>"};
    std::mt19937 rng(2024);
    for (int round = 0; round < 400; ++round) {
        const std::string text = random_text(rng, pieces);
        text::html::detail::TagIndexed indexed(text);
        const text::html::detail::Source& whole = indexed.source();
        ASSERT_NE(whole.index()->get(), nullptr);
        for (int q = 0; q < 12; ++q) {
            // Half of the slices start at a '<', where elements start.
            size_t a = rng() % (text.size() + 1);
            if (q % 2 == 0) a = std::min(text.find('<', a), text.size());
            size_t b = a + rng() % (text.size() - a + 1);
            const text::html::detail::Source slice = whole.slice(a, b);
            const std::string plain_text = text.substr(a, b - a);
            const text::html::detail::Source plain(plain_text);
            for (bool line_breaks : {false, true})
                ASSERT_EQ(text::html::detail::strip_tags(slice, line_breaks), text::html::detail::strip_tags(plain, line_breaks))
                    << "text [" << text << "] slice " << a << ".." << b << " line breaks " << line_breaks;
            for (const char* name : {"li", "table"}) {
                const auto listed = text::html::detail::tag_blocks(slice, name), scanned = text::html::detail::tag_blocks(plain, name);
                ASSERT_EQ(listed.size(), scanned.size()) << "text [" << text << "] slice " << a << ".." << b << " name " << name;
                for (size_t k = 0; k < listed.size(); ++k) {
                    ASSERT_EQ(listed[k].base() - slice.base(), scanned[k].base()) << "text [" << text << "] slice " << a << ".." << b;
                    ASSERT_EQ(listed[k].size(), scanned[k].size()) << "text [" << text << "] slice " << a << ".." << b;
                }
            }
            // Headings strip to one line, list items to one line each.
            using K = text::html::HtmlBlockKind;
            for (auto [name, kind] : {std::pair{"h1", K::Heading}, std::pair{"p", K::Paragraph}, std::pair{"ul", K::List}})
                ASSERT_EQ(text::html::detail::block_content(slice, name, kind), text::html::detail::block_content(plain, name, kind))
                    << "text [" << text << "] slice " << a << ".." << b << " name " << name;
        }
    }
}

}  // namespace
}  // namespace brevora::html
