// The document pass: a Reader hands out each page's Markdown in turn (laying pages out, ranking
// heading sizes per page or over the whole document, placing and naming pictures); parse() joins
// the pages into the document's Markdown.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/chunk.h"
#include "base/file_io.h"
#include "formats/pdf/layout/blocks.h"
#include "formats/pdf/output/markdown.h"
#include "formats/pdf/page/content.h"
#include "formats/pdf/page/document.h"
#include "formats/pdf/layout/regions.h"
#include "formats/pdf/layout/ruled.h"

namespace brevora::pdf {

struct ParsedPdf {
    std::string text;
    ImageList images;
    std::vector<std::string> warnings;
    uint64_t total_pages = 0;
    bool text_found = false;
    bool encrypted = false;
};

struct PageLayout {
    std::vector<regions::Region> regions;
    regions::Packed packed;  // the regions while the page waits for the rest of the document
    std::vector<PlacedImage> images;
    std::vector<ruled::Table> tables;  // top first

    // The page's ruled tables, and its other glyphs cut into regions.
    static PageLayout of(pdf::document::Page& page);
};

class Reader {
public:
    // Fails with "Failed to parse PDF: {}" only when the document cannot be loaded; `bytes` must
    // outlive the reader. `file`, when given, is the mapped file `bytes` are the view of, whose
    // pages read so far go every few pages laid out.
    static std::variant<Reader, pdf::document::OpenResult> open(std::string_view bytes, bool per_page,
                                                                const FileBytes* file = nullptr);

    std::optional<std::string> next_page();

    // Every registered picture as a file, sorted by name; those that cannot be decoded are left
    // out with a "{name}: {message}" warning.
    ImageList take_images();

    uint64_t page_count() const { return pages_.size(); }
    bool text_found() const { return text_found_; }
    std::vector<std::string>& warnings() { return warnings_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    // A page laid out, its items in reading order, held back until the page after it is laid out:
    // that page may open with the rest of the paragraph this one ends with.
    struct Laid {
        std::vector<Item> items;
        // The item of that paragraph (only running lines come after it), its last line and the
        // right edge of its region.
        std::optional<size_t> open;
        Line last;
        float right = 0;
    };

    PageLayout layout_of(size_t index);
    // Lays out the next page; `before`, the page held back, takes the paragraph it carries on.
    Laid lay_out(Laid* before);

    pdf::document::Document document_;
    std::vector<Obj> pages_;
    std::vector<char> read_once_;  // by page: let go once read
    std::deque<PageLayout> layouts_;
    std::vector<std::string> warnings_;
    std::optional<Style> style_;
    Extractor extractor_;
    pdf::document::SeenLinks seen_links_;
    std::map<ObjId, std::string> pictures_;
    size_t next_read_ = 0;
    uint64_t page_number_ = 0;
    bool text_found_ = false;
    std::optional<Laid> held_;
    const FileBytes* file_ = nullptr;
};

namespace parse {
// The failure is the open result (its message, and whether a password is needed).
// `file`, when given, is the mapped file `bytes` are the view of.
std::variant<ParsedPdf, pdf::document::OpenResult> parse(std::string_view bytes, bool want_images, bool per_page,
                                                         const FileBytes* file = nullptr);
}

}  // namespace brevora::pdf
