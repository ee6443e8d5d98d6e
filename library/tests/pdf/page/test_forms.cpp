// A form drawn again is run from its kept operations: each draw must give what reading the form
// afresh gives, whatever its content (malformed, cut short, drawing forms itself).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/pdf/page/content.h"
#include "formats/pdf/page/document.h"
#include "pdf_builder.h"

namespace brevora::pdf {
namespace {

using testing::PdfBuilder;

// Put into the resources of the outer and the inner form, so /F1 resolves in both. Helvetica is a
// standard PDF font and needs no embedded font program.
const char* const FONT = "/Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> >>";

// A page drawing a form `draws` times, each moved up; with `same`, one form object drawn each
// time, else a copy of it per draw (each read once). The form may draw /Y, a form of its own.
std::string page_of_forms(const std::string& form, const std::string& inner, int draws, bool same) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // References are written before their objects exist, so the order of the add calls must match
    // these numbers. With six draws, copies take 5 to 10 and the inner form 11; with one shared
    // form they are 5 and 6.
    const int first = 5, copies = same ? 1 : draws;
    std::string names, content;
    for (int i = 0; i < copies; ++i) names += "/X" + std::to_string(i) + " " + std::to_string(first + i) + " 0 R ";
    b.add("<< /Type /Page /Parent 2 0 R /Resources << /XObject << " + names + ">> >> /Contents 4 0 R >>");
    // q and Q keep the shifts from adding up. With the form's own matrix, draw 2 has its origin at
    // (10 + 6, 20 + 80) = (16, 100), so a replay that kept old positions would show.
    for (int i = 0; i < draws; ++i)
        content += "q 1 0 0 1 " + std::to_string(3 * i) + " " + std::to_string(40 * i) + " cm /X" +
                   std::to_string(same ? 0 : i) + " Do Q\n";
    b.add(PdfBuilder::stream(content));
    const int inner_id = first + copies;
    for (int i = 0; i < copies; ++i)
        b.add(PdfBuilder::stream(form, "/Subtype /Form /Matrix [1 0 0 1 10 20] /Resources << " + std::string(FONT) +
                                           " /XObject << /Y " + std::to_string(inner_id) + " 0 R >> >>"));
    b.add(PdfBuilder::stream(inner, "/Subtype /Form /Resources << " + std::string(FONT) + " >>"));
    return b.build(1);
}

pdf::document::Page read(const std::string& pdf, size_t budget) {
    auto opened = pdf::document::open(pdf);
    EXPECT_TRUE(opened.document);
    // An ASSERT cannot be used in a function that returns a value, so a failed open is recorded
    // above and an empty page returned before the document is dereferenced.
    if (!opened.document) return {};
    // A new extractor for each read, so the two readings being compared share no kept forms and no
    // spent budget.
    Extractor ex(budget);
    return pdf::document::read_page(ex, pdf::document::pages(*opened.document).at(0));
}

TEST(PdfForms, FormDrawnAgainGivesWhatAFreshReadGives) {
    struct Case {
        const char* what;
        std::string form, inner;
        size_t budget;
        size_t glyphs_per_draw;
    };
    const size_t ample = size_t{1} << 20;
    // The last number is counted by hand from the strings shown: the form that draws /Y twice
    // gives 1 + 2 * 2 = 5. A stray bracket costs the form even the A before it, while an unclosed
    // string keeps it.
    const Case cases[] = {
        {"text, spacing and rules", "BT /F1 10 Tf 12 TL 5 5 Td 1 Tc [(A) -200 (B)] TJ T* (C) ' 2 1 (D) \" ET "
                                    "0 0 m 50 0 l S 0 0 80 1 re f", "", ample, 4},
        {"malformed: gives nothing", "BT /F1 10 Tf (A) Tj ] ET", "", ample, 0},
        {"cut short: keeps what came before", "BT /F1 10 Tf (A) Tj (B", "", ample, 1},
        {"inline image cut out", "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI BT /F1 10 Tf (A) Tj ET", "", ample, 1},
        {"draws a form twice", "BT /F1 10 Tf (A) Tj ET /Y Do 0 5 0 1 0 0 cm /Y Do", "BT /F1 8 Tf (in) Tj ET",
         ample, 5},
        {"past the content budget", "BT /F1 10 Tf (AB) Tj ET", "", 250, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int draws = 6;
        auto again = read(page_of_forms(c.form, c.inner, draws, true), c.budget);
        auto fresh = read(page_of_forms(c.form, c.inner, draws, false), c.budget);
        ASSERT_EQ(again.glyphs.size(), fresh.glyphs.size());
        // In the budget case the page's content is 166 bytes and the form's 23, so six draws come
        // to 166 + 138 = 304 against 250. The exact cut-off is not fixed here; that both readings
        // stop at the same glyph count is checked above.
        if (c.budget == ample) EXPECT_EQ(again.glyphs.size(), draws * c.glyphs_per_draw);
        else EXPECT_LT(again.glyphs.size(), draws * c.glyphs_per_draw) << "some draws fit: " << again.glyphs.size();
        for (size_t i = 0; i < again.glyphs.size(); ++i) {
            const Glyph &a = again.glyphs[i], &f = fresh.glyphs[i];
            EXPECT_EQ(a.text, f.text);
            EXPECT_FLOAT_EQ(a.x, f.x);
            EXPECT_FLOAT_EQ(a.y, f.y);
            EXPECT_FLOAT_EQ(a.size, f.size);
            EXPECT_FLOAT_EQ(a.advance, f.advance);
            // Run numbers must agree too, so a replayed form has to number its runs as a fresh
            // read would.
            EXPECT_EQ(a.run, f.run);
        }
        // The sizes are checked first because the loop indexes both lists by the same i.
        ASSERT_EQ(again.rules.size(), fresh.rules.size());
        for (size_t i = 0; i < again.rules.size(); ++i) {
            EXPECT_FLOAT_EQ(again.rules[i].x0, fresh.rules[i].x0);
            EXPECT_FLOAT_EQ(again.rules[i].y0, fresh.rules[i].y0);
            EXPECT_FLOAT_EQ(again.rules[i].x1, fresh.rules[i].x1);
        }
    }
}

}  // namespace
}  // namespace brevora::pdf
