// EPUB package reader: the container, the package document (metadata, manifest, spine), the table
// of contents and the manifest's pictures, read from a book held in memory.
//
//   auto pkg = epub::package::parse(bytes, call.output);  // borrowed; one decompression budget inside
//   if (!pkg) return std::move(pkg).error();                    // Parse, with the pinned message
//   for (const auto& doc : pkg->spine) build(doc.bytes(), ...);
//
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/output_budget.h"
#include "codecs/xml_reader.h"
#include "codecs/zip_archive.h"
#include "base/result.h"

namespace brevora::epub::package {

// Entry bytes are shared: a chapter or picture that the spine or manifest names twice is inflated
// once per call and held once.
using SharedBytes = std::shared_ptr<const std::string>;

struct EpubDoc {
    std::string href;      // resolved archive path
    SharedBytes data;      // the entry's whole content
    bool is_navigation = false;

    std::string_view bytes() const { return *data; }
};

struct EpubImage {
    std::string path;      // resolved archive path
    SharedBytes data;

    std::string_view bytes() const { return *data; }
};

struct EpubPackage {
    std::vector<std::string> skipped;
    std::vector<std::string> creators;
    std::vector<std::string> identifiers;
    std::vector<std::string> publishers;
    std::vector<std::string> contributors;
    std::vector<std::string> subjects;
    std::vector<std::string> languages;
    std::vector<std::pair<std::string, std::string>> toc;  // (title, href as written)
    std::vector<EpubDoc> spine;                            // never empty in a returned package
    std::vector<EpubImage> images;                         // manifest order
    std::optional<std::string> title;
    std::optional<std::string> language;
    std::optional<std::string> creator;
    std::optional<std::string> identifier;
    std::optional<std::string> version;
};

// Reads a book. Failures are Parse: "Not a valid EPUB (zip) file: {}", "Not an EPUB: missing
// META-INF/container.xml", "Bad container.xml: {}", "Not an EPUB: no rootfile in container.xml",
// "EPUB OPF not found at {}", "Bad OPF XML: {}", "EPUB has no readable spine content", the
// decompression budget's own message once the call has inflated more than it allows, and the
// message of `text`, the call's budget of the package's size, once the book's text documents
// (container, package document, chapters, table of contents) would hold more than its limit.
// Without `read_pictures` the pictures are not inflated and `images` stays empty.
Result<EpubPackage> parse(std::string_view bytes, const OutputBudget& text, bool read_pictures = true);

// Where the internal subset ("[" to "]" included) of the document type declaration lies, when the
// document's prolog (after a UTF-8 byte order mark, white space, processing instructions and
// comments) has such a declaration. Quoted values and comments inside the subset may hold "]".
std::optional<std::pair<size_t, size_t>> doctype_internal_subset(std::string_view text);

// The archive path of `href` seen from `directory`: cut at '#', percent-decoded, "." and empty
// segments dropped, ".." removing the previous segment (never climbing above the archive root).
std::string resolve_href(std::string_view directory, std::string_view href);

// "%XX" (either case) becomes the byte it names; the result is read as UTF-8, malformed sequences
// becoming U+FFFD. '+' stays.
std::string percent_decode(std::string_view text);

// The first well-formed attribute of a Start or Empty event whose local name is `local`, its value
// with references resolved.
std::optional<std::string> attr(const xml::Event& tag, std::string_view local);

// The (label, href) entries of a navigation document or NCX, in the order they complete; a
// malformed document gives the entries read before the fault.
std::vector<std::pair<std::string, std::string>> parse_toc(std::string_view bytes);

// A "nav" property token, or an id or href stem that reduces to a contents name.
bool looks_like_navigation(std::string_view properties, std::string_view id, std::string_view href);

}  // namespace brevora::epub::package
