// The Markdown writer: emphasis spans, prefixes, rows, links and the final tidying.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/rtf/writer.h"

using brevora::rtf::writer::Out;

namespace {

// The steps run on a fresh Out, and expected is what finish() returns, so every case also passes
// through the final tidying.
struct WriterCase {
    const char* name;
    std::function<void(Out&)> steps;
    std::string expected;
};

TEST(RtfWriter, Cases) {
    const std::vector<WriterCase> cases = {
        {"bold then plain keeps the space outside",
         [](Out& o) {
             // The two flags are bold and italic, in that order. The trailing space is moved
             // behind the closing markers, because Markdown does not close emphasis on "**"
             // preceded by a space.
             o.push_text("bold ", true, false);
             o.push_text("next", false, false);
         },
         "**bold** next"},
        {"span change closes the first span",
         [](Out& o) {
             // "**a**" is closed before "***b***" opens, which puts five asterisks in a row.
             o.push_text("a", true, false);
             o.push_text("b", true, true);
         },
         "**a*****b***"},
        {"white space alone opens no span",
         [](Out& o) {
             // Bold white space is written without markers, since there is nothing visible to
             // emphasize.
             o.push_text("x", false, false);
             o.push_text("  ", true, false);
             o.push_text("y", false, false);
         },
         "x  y"},
        {"span holding only spaces loses its markers",
         [](Out& o) {
             o.push_text("x", false, false);
             o.push_text("y", false, true);
             // Cuts the "y" out of the buffer directly, leaving "x*" with the span still open. The
             // spaces then join that span, and when "z" ends it the lone opening marker has to be
             // taken out while the spaces stay.
             o.text.resize(o.text.size() - 1);  // leave the span empty, then add spaces to it
             o.push_text("  ", false, true);
             o.push_text("z", false, false);
         },
         "x  z"},
        {"leading white space goes before the markers",
         [](Out& o) {
             o.push_text("a", false, false);
             o.push_text(" b", false, true);
         },
         "a *b*"},
        {"pending prefix at line start",
         [](Out& o) {
             o.push_text("intro", false, false);
             // A prefix only waits here. The next text writes it, first breaking the line because
             // "intro" is already on it.
             o.prefix = "## ";
             o.push_text("Title", false, false);
         },
         "intro\n## Title"},
        {"prefix closes an open span first",
         [](Out& o) {
             o.push_text("intro", true, false);
             // The text on both sides is bold, yet the span is closed before the line break and
             // reopened after "- ", so that no emphasis runs across the list marker.
             o.prefix = "- ";
             o.push_text("item", true, false);
         },
         "**intro**\n- **item**"},
        {"table row",
         [](Out& o) {
             // Opening the row writes the first "| " and each " | " ends a cell. The space after
             // the last bar goes when finish() trims line ends.
             o.open_row();
             o.push_text("A", false, false);
             o.push_structural(" | ");
             o.push_text("B", false, false);
             o.push_structural(" | ");
             o.break_line();
         },
         "| A | B |"},
        {"row starts a new line and drops the prefix",
         [](Out& o) {
             o.push_text("p", false, false);
             // This prefix is thrown away, not delayed: opening a row clears it, so "1. " does not
             // turn up before the cell text either.
             o.prefix = "1. ";
             o.open_row();
             o.push_text("c", false, false);
         },
         "p\n| c"},
        {"link with text",
         [](Out& o) {
             o.open_link();
             o.push_text("site", false, false);
             o.close_link("page.html");
         },
         "[site](page.html)"},
        {"link without text becomes the bare url",
         [](Out& o) {
             o.open_link();
             // White space does not count as link text, so the brackets and the spaces are dropped
             // and only the URL is left.
             o.push_text("  ", false, false);
             o.close_link("page.html");
         },
         "page.html"},
        {"second close finds no link",
         [](Out& o) {
             o.open_link();
             // The bold span opened inside the link is closed before the bracket, so the markers
             // stay within the link text.
             o.push_text("a", true, false);
             o.close_link("u");
             // The first close used up the open link, so this one writes nothing and "v" does not
             // appear.
             o.close_link("v");
         },
         "[**a**](u)"},
        {"push_line on its own line",
         [](Out& o) {
             o.push_text("a", false, false);
             // The line gets a break before it, as "a" is already on the current line, and one
             // after it, so "b" starts afresh.
             o.push_line("|");
             o.push_text("b", false, false);
         },
         "a\n|\nb"},
        {"at most two blank lines",
         [](Out& o) { o.push_structural("a\n\n\n\n\nb"); },
         "a\n\n\nb"},
        {"leading spaces go, tabs stay",
         [](Out& o) { o.push_structural("   x\n\ty\n  z  "); },
         "x\n\ty\nz"},
        {"trailing white space of lines goes, including no-break space",
         [](Out& o) { o.push_structural("a \xC2\xA0\nb\t"); },
         "a\nb"},
        {"unclosed span is closed at the end",
         [](Out& o) { o.push_text("end ", false, true); },
         "*end*"},
    };
    // The last cases exercise the tidying alone: five newlines shrink to three, which is two blank
    // lines. Spaces at the start of a line go but tabs stay, and a span still open at the end is
    // closed with its trailing space removed, so "end " gives "*end*".
    for (const auto& c : cases) {
        Out o;
        c.steps(o);
        // finish() is called on an rvalue and uses up the writer, so each case needs its own Out.
        EXPECT_EQ(std::move(o).finish(), c.expected) << c.name;
    }
}

}  // namespace
