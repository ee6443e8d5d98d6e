// The document: loading through the object parser, the page list, and reading one page into its
// glyphs (with links) and placed pictures in page space.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/page/content.h"
#include "formats/pdf/syntax/objects.h"

namespace brevora::pdf::document {

// The parser reads the caller's bytes in place: they must outlive the document.
struct Document {
    Parser qpdf;
};

struct Page {
    std::vector<Glyph> glyphs;
    std::vector<PlacedImage> images;
    std::vector<Rule> rules;
    float width = 0, height = 0;
    std::vector<ObjId> read;  // the resource dictionaries and annotations read
    std::vector<ObjId> links_in_place;  // the link annotations read from their place in the file
};

struct OpenResult {
    std::optional<Document> document;
    std::string error;          // "Failed to parse PDF: {}" when document is none
    bool needs_password = false;  // the file could not be decrypted with the empty password
    uint64_t locked_pages = 0;  // page count of such a file, read without decrypting
};

OpenResult open(std::string_view bytes);

// The document's pages in page order; empty when the page tree cannot be read. With
// `annots_aside`, read_page finds a page's annotations only through a SeenLinks holding the parser
// (see all_pages).
std::vector<Obj> pages(const Document& d, bool annots_aside = false);

// Four numbers of an array, in file order.
std::optional<std::array<float, 4>> rect(const std::optional<Obj>& o);

// An inheritable page attribute, looked up the Parent chain.
std::optional<Obj> inherited(const Obj& page, std::string_view key);

// The links to URIs the parser built for the pages read so far, by annotation object: a read
// annotation is dropped from the parser's cache (a hyperlinked manual holds thousands of them), and
// a page that shares it finds it here. One read without the parser is read again.
// With the document's parser set, a link annotation and an Annots array written apart are read
// from their place in the file without building the parser's objects, wherever that reads the
// same, and the page's resources are read alone from their object stream (see get_alone).
struct SeenLinks {
    struct Link {
        std::shared_ptr<const std::string> uri;
        std::array<float, 4> rect;
    };
    std::map<ObjId, Link> by_id;
    Parser parser;
};

// With `seen`, the page's link annotations are read through it and then dropped from the cache.
Page read_page(Extractor& ex, const Obj& page, SeenLinks* seen = nullptr);

}  // namespace brevora::pdf::document
