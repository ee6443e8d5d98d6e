// The workbook parts' lean tokenizer against the general XML reader: on markup it accepts it
// hands a walker the same tags, attributes, depths and text, whatever the source's read sizes;
// on anything else it gives up rather than decide, so the general reader reads the part.
#include <gtest/gtest.h>

#include <string>
#include <vector>


#include "xml_events.h"
#include "formats/spreadsheet/reader/markup_scanner.h"
#include "markup_recorder.h"

namespace brevora::spreadsheet::reader {
namespace {

using testing::MarkupRecorder;
using testing::PieceSource;

// A source whose input ends in a failure instead of its end.
class FailsAtEnd final : public xml::Source {
public:
    explicit FailsAtEnd(std::string_view bytes) : inner_(bytes, 4) {}
    Expected<size_t, std::string> read(char* out, size_t size) override {
        auto n = inner_.read(out, size);
        if (n && *n == 0) return std::string("damaged");
        return n;
    }

private:
    PieceSource inner_;
};

std::vector<std::string> general_events(std::string_view xml_bytes) {
    xml::Reader r(xml_bytes);
    MarkupRecorder rec;
    EXPECT_TRUE(rec.read_all(r)) << xml_bytes;
    return rec.lines;
}

TEST(MarkupScanner, GivesTheGeneralReadersEvents) {
    const std::string long_text(200000, 'x');
    const std::vector<std::string> accepted = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"u\" xmlns:r=\"v\">"
        "<sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>SUM(A1:A3)&amp;"
        "&quot;x&quot;</f><v>1.5</v></c><c r=\"C1\"/></row></sheetData></worksheet>",
        "\xEF\xBB\xBF<x:worksheet><x:sheetData><x:row><x:c t = 'inlineStr' ><x:is><x:r><x:t xml:space=\"preserve\">"
        " a &#x41;&#66;&lt;b&gt; </x:t></x:r><x:rPh><x:t>p</x:t></x:rPh></x:is></x:c></x:row></x:sheetData></x:worksheet>",
        // Quotes, ">" and "<" inside values; white space around "=" and in end tags; a tag at the end.
        "<a b=\"it's > 'so'\" c='say \"<hi>\"'\n\td\t=\r\n\"\"><b/><b /></a ><z/>",
        "<table:table table:name=\"T&amp;U\"><table:table-row table:number-rows-repeated=\"3\"><table:table-cell "
        "office:value-type=\"float\" office:value=\"1\"><text:p>1<text:s text:c=\"2\"/>&unknown;]]></text:p>"
        "</table:table-cell></table:table-row></table:table>",
        "<p>" + long_text + "</p>",
        // Names, values and texts on both sides of sixteen bytes; end tags right after their name,
        // after white space, and of names one byte apart.
        "<averyveryverylongprefix:table-cell a0123456789abcdefghij='it\"s 0123456789abcdef \"q\"' "
        "b=\"0123456789abcdef'\" c=\"0123456789abcde\">0123456789abcde&amp;0123456789abcdef&lt;x"
        "<abcdefghijklmnop></abcdefghijklmnop><abcdefghijklmno></abcdefghijklmno ><abcdefghijklmnopq/>"
        "</averyveryverylongprefix:table-cell>",
        "<a>text after the root is cut",
        "<a><b></b>",
        "",
    };
    for (const std::string& doc : accepted) {
        const auto want = general_events(doc);
        for (size_t step : {size_t{1}, size_t{7}, size_t{4096}, doc.size() + 1}) {
            PieceSource src(doc, step);
            MarkupScanner scanner(src);
            MarkupRecorder rec;
            EXPECT_EQ(scanner.run(rec), Scan::Done) << doc.substr(0, 80) << " step " << step;
            EXPECT_EQ(rec.lines, want) << doc.substr(0, 80) << " step " << step;
        }
    }
}

TEST(MarkupScanner, StopsWhenTheWalkerSays) {
    const std::string doc = "<a><b x=\"1\"/><c/><d/></a>";
    PieceSource src(doc, 3);
    MarkupScanner scanner(src);
    MarkupRecorder rec;
    rec.stop_at = "c";
    EXPECT_EQ(scanner.run(rec), Scan::Stopped);
    EXPECT_EQ(rec.lines, (std::vector<std::string>{"start a @1", "empty b @1 x=[1]", "empty c @1"}));
}

TEST(MarkupScanner, LeavesEverythingElseToTheGeneralReader) {
    std::string deep;
    for (int i = 0; i < 70; ++i) deep += "<d>";
    const std::vector<std::string> unsure = {
        "<a><!-- note --></a>",
        "<a><![CDATA[x]]></a>",
        "<!DOCTYPE a><a/>",
        "<a>&;</a>",
        "<a>& b</a>",
        "<a>&amp</a>",
        "<a></b>",
        "<abcdefghijklmnopq></abcdefghijklmnopr>",
        "<abcdefghijklmnop></abcdefghijklmnopq>",
        "</a>",
        "<a b=c/>",
        "<a b/>",
        "<a b=\"1\"c=\"2\"/>",
        "<a b=\"1\"/ >",
        "<a/b>",
        "< a/>",
        "<a <b>",
        "<a></a <>",
        "<? x?><a/>",
        "<?" "?><a/>",
        "<a b=\"1",
        "<a",
        "<",
        deep,
        "<a>" + std::string(MarkupScanner::MAX_TOKEN, ' ') + "<b c=\"" + std::string(MarkupScanner::MAX_TOKEN, 'v') + "\"/></a>",
    };
    for (const std::string& doc : unsure) {
        PieceSource src(doc, doc.size() > 4096 ? 65536 : 5);
        MarkupScanner scanner(src);
        MarkupRecorder rec;
        EXPECT_EQ(scanner.run(rec), Scan::Unsure) << doc.substr(0, 80);
    }
    // A source that fails is the general reader's to report too.
    FailsAtEnd failing("<a>1</a>");
    MarkupScanner scanner(failing);
    MarkupRecorder rec;
    EXPECT_EQ(scanner.run(rec), Scan::Unsure);
}

}  // namespace
}  // namespace brevora::spreadsheet::reader
