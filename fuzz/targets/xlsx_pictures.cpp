// Spreadsheet pictures: the input, split at "\0\0", gives a sheet's relationships, its drawing,
// the drawing's relationships and an OpenDocument content.xml. Both collectors, the picture chunks
// and both Markdown forms run on the stored packages built around them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../support/stored_zip.h"
#include "formats/spreadsheet/images.h"
#include "formats/spreadsheet/to_markdown.h"
#include "formats/spreadsheet/spreadsheet.h"
#include "codecs/encoding/encoding.h"

namespace {

void require_utf8(std::string_view text) {
    if (!brevora::encoding::is_valid_utf8(text)) {
        std::fprintf(stderr, "xlsx_pictures fuzz: output is not valid UTF-8\n");
        std::abort();
    }
}

// Runs one package through the picture collector for its extension, then the picture chunks, then
// Markdown with pictures. A failed chunking or conversion is accepted and skipped; only text that
// is not UTF-8 or a sheet index out of range aborts.
void check(std::string_view bytes, std::string_view ext) {
    using namespace brevora;
    // These names repeat the two sheets of the workbook built below, in the same order; keep both
    // in step, since the index check relies on this count.
    const std::vector<std::string> sheets = {"S", "T"};
    ImageList images;
    const auto placed = ext == "ods" ? spreadsheet::images::collect_all_ods_images(bytes, sheets, images)
                                     : spreadsheet::images::collect_all_sheet_images(bytes, sheets, images);
    for (const auto& p : placed) {
        if (p.alt_text) require_utf8(*p.alt_text);
        // For xlsx the index must be 0 or 1. An ods package takes its content.xml from the input,
        // so its tables are not tied to these two names and the bound is not applied.
        if (p.sheet_index >= sheets.size() && ext != "ods") std::abort();
    }
    spreadsheet::Options rows;
    rows.rows_per_chunk = 2;
    if (auto r = spreadsheet::chunk_with_images_from_bytes(bytes, ext, rows))
        for (const Chunk& c : r->chunks) require_utf8(c.content);
    if (auto md = spreadsheet::to_markdown::to_markdown_with_images(bytes, ext)) require_utf8(md->markdown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora::fuzz;
    // The pieces are used in this order: 0 sheet relationships, 1 drawing, 2 drawing
    // relationships, 3 content.xml. Changing the order gives existing corpus inputs another
    // meaning.
    const auto parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 4);
    // The eight-byte PNG signature and a few filler bytes, with no image chunks behind it. It
    // holds no zero byte, which would cut the view short when built from a literal.
    const std::string_view png = "\x89PNG\r\n\x1a\n-fuzz";
    // Both sheets get the same relationships piece, so one input can reach a single drawing from
    // two sheets. The drawing and media names are fixed, so relationship targets in the input have
    // to match them to lead anywhere.
    const std::string book = stored_zip(
        {{"xl/workbook.xml",
          "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/><sheet name=\"T\" r:id=\"rId2\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"x/worksheet\" Target=\"worksheets/sheet2.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                      "</sheetData></worksheet>"},
         {"xl/worksheets/sheet2.xml", "<worksheet><sheetData/></worksheet>"},
         {"xl/worksheets/_rels/sheet1.xml.rels", parts[0]},
         {"xl/worksheets/_rels/sheet2.xml.rels", parts[0]},
         {"xl/drawings/drawing1.xml", parts[1]},
         {"xl/drawings/_rels/drawing1.xml.rels", parts[2]},
         {"xl/media/image1.png", png},
         {"xl/media/image2.gif", "GIF89a"}});
    check(book, "xlsx");
    const std::string ods = stored_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                        {"content.xml", parts[3]},
                                        {"Pictures/a.png", png}});
    check(ods, "ods");
    return 0;
}
