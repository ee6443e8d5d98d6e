/*
 * Reads parts of a DOCX package under a size cap and takes notes, attributes and text out of their
 * XML by searching the string, without building a tree. An absent part is reported as an empty
 * optional, apart from a real failure. Notes are collected by finding each note element, reading
 * its type and id from the opening tag, and passing the whole element to the text extractor. The
 * searches rely on the usual "w:" prefix being written out in the XML.
 */
#include "formats/docx/side_parts.h"

#include <fmt/format.h>

#include "formats/docx/xml_text.h"
#include "codecs/encoding/encoding.h"
#include "codecs/ole2/ole2.h"
#include "codecs/opc/part_names.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"

namespace brevora::docx {

namespace {

// Has three outcomes: the text, an empty optional when the archive reports the entry as not found,
// or an error naming the entry.
PartText read_entry_at(zip::Archive& archive, size_t index, uint64_t cap) {
    const zip::EntryInfo info = archive.info(index);
    // Named in messages only; an archive's entry names are whatever bytes it holds.
    const std::string name = encoding::decode_utf8_lossy(info.name);
    // The recorded size is checked before reading, so an entry declared too large is refused
    // without being decompressed. The cap also goes to the read itself.
    if (info.size > cap)
        return ChunkError{fmt::format("{} is too large after decompression: {} bytes (limit: {} bytes)", name, info.size, cap)};
    auto text = archive.read_text(index, cap);
    if (!text) {
        const zip::Error& e = text.error();
        if (e.kind == zip::Error::Kind::NotFound) return std::optional<std::string>();
        if (e.kind == zip::Error::Kind::Open) return ChunkError{fmt::format("Failed to open {}: {}", name, e.message)};
        return ChunkError{fmt::format("Failed to read {}: {}", name, e.message)};
    }
    return std::optional<std::string>(std::move(text).value());
}

// Follows a matched tag name to prove that the name ends there, so "<w:t" is accepted in "<w:t>"
// but not in "<w:tab/>".
bool tag_boundary(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>'; }

}  // namespace

std::string package_open_failure(std::string_view bytes, std::string_view prefix, std::string_view zip_error) {
    // A password-protected document is an OLE2 container rather than a ZIP archive, so the ZIP
    // error alone would hide the real cause.
    if (ole2::is_encrypted_package(bytes)) return "Encrypted .docx files are not supported (password protected)";
    // Nothing is put between the two parts, so the prefix must bring its own punctuation and
    // space.
    return fmt::format("{}{}", prefix, zip_error);
}

PartText read_zip_entry(zip::Archive& archive, std::string_view name, uint64_t cap) {
    std::optional<size_t> index = archive.find(name);
    if (!index) return std::optional<std::string>();
    return read_entry_at(archive, *index, cap);
}

// Takes the first match in archive order and returns its outcome, even an error, without trying
// later matches.
PartText read_first_prefixed_entry(zip::Archive& archive, std::string_view prefix, uint64_t cap) {
    for (size_t i = 0; i < archive.size(); ++i)
        if (opc::part_name_starts_with(archive.name(i), prefix)) return read_entry_at(archive, i, cap);
    return std::optional<std::string>();
}

Result<uint64_t> count_prefixed_entries(zip::Archive& archive, std::string_view prefix) {
    uint64_t n = 0;
    for (size_t i = 0; i < archive.size(); ++i)
        if (opc::part_name_starts_with(archive.name(i), prefix)) ++n;
    return n;
}

// Looks only at the text up to the first ">", so attributes of child elements are not found. The
// value is returned as written, with entities left undecoded.
std::optional<std::string> first_tag_attr(std::string_view xml_text, std::string_view name) {
    size_t close = xml_text.find('>');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view tag = xml_text.substr(0, close);
    const std::string pattern = std::string(name) + "=";
    size_t from = 0;
    for (;;) {
        size_t at = tag.find(pattern, from);
        if (at == std::string_view::npos) return std::nullopt;
        // The name must start at a tag boundary. Looking for "id" in <w:footnote w:id="3" id="7">
        // passes over the first hit, which follows a colon, and returns 7.
        const bool starts = at == 0 || tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' ||
                            tag[at - 1] == '\r' || tag[at - 1] == '/' || tag[at - 1] == '<';
        if (!starts) {
            from = at + 1;
            continue;
        }
        size_t q = at + pattern.size();
        // The quotation mark must follow the equals sign directly, and the value ends at the next
        // mark of the same kind, so the other kind may occur inside it.
        if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return std::nullopt;
        size_t end = tag.find(tag[q], q + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(tag.substr(q + 1, end - q - 1));
    }
}

// Maps note ids to trimmed text. A note that cannot be read is skipped, and an unclosed tag or
// element ends the scan with the notes found so far.
NotesMap extract_notes_map(std::string_view xml_text, std::string_view tag) {
    NotesMap map;
    const std::string open = "<w:" + std::string(tag);
    const std::string close = "</w:" + std::string(tag) + ">";
    size_t pos = 0;
    for (;;) {
        size_t start = xml_text.find(open, pos);
        if (start == std::string_view::npos) break;
        size_t after = start + open.size();
        // Only the note element itself: not the part's root ("footnotes"), nor longer names.
        if (after >= xml_text.size() || !tag_boundary(xml_text[after])) {
            pos = after;
            continue;
        }
        size_t tag_end = xml_text.find('>', after);
        if (tag_end == std::string_view::npos) break;
        if (xml_text[tag_end - 1] == '/') {  // a self-closing note holds no text
            pos = tag_end + 1;
            continue;
        }
        // Takes the first closing tag, which is enough as long as notes do not nest.
        size_t end = xml_text.find(close, start);
        if (end == std::string_view::npos) break;
        std::string_view element = xml_text.substr(start, end + close.size() - start);
        // Moved past the element before the checks below, since each of them may continue the loop
        // and would otherwise meet the same note again.
        pos = end + close.size();
        std::optional<std::string> type = first_tag_attr(element, "w:type");
        // These types hold the separator lines and continuation notice that Word draws around
        // notes, not notes referred to from the text.
        if (type && (*type == "separator" || *type == "continuationSeparator" || *type == "continuationNotice"))
            continue;
        std::optional<std::string> id = first_tag_attr(element, "w:id");
        if (!id) continue;
        auto text = extract_text_from_xml(element);
        if (!text) continue;
        std::string_view t = unicode::trim(*text);
        if (t.empty()) continue;
        // If an id occurs twice, the later note replaces the earlier one.
        map[*id] = std::string(t);
    }
    return map;
}

// Joins the contents of the text elements in document order. Unlike the notes scan, it fails on an
// unfinished tag or element rather than returning what it has.
Result<std::string> extract_text_from_xml(std::string_view xml_text) {
    std::string result;
    size_t pos = 0;     // end of the last text element read: the marks between it and the next count
    size_t search = 0;  // where the next "<w:t" is looked for; passes over w:tab and empty w:t
    for (;;) {
        size_t at = xml_text.find("<w:t", search);
        if (at == std::string_view::npos) return std::string(unicode::trim(result));
        size_t after = at + 4;
        if (after >= xml_text.size() || !tag_boundary(xml_text[after])) {
            search = after;
            continue;
        }
        size_t gt = xml_text.find('>', after);
        if (gt == std::string_view::npos) return ChunkError{"Malformed text tag in DOCX XML"};
        if (xml_text[gt - 1] == '/') {
            search = gt + 1;
            continue;
        }
        size_t close = xml_text.find("</w:t>", gt + 1);
        if (close == std::string_view::npos) {
            // Quotes up to 30 bytes before the tag and 60 after its end. Both ends then move
            // outward past UTF-8 continuation bytes, so the excerpt does not cut a character in
            // half.
            size_t from = at >= 30 ? at - 30 : 0;
            size_t to = std::min(xml_text.size(), gt + 1 + 60);
            while (from > 0 && (static_cast<unsigned char>(xml_text[from]) & 0xC0) == 0x80) --from;
            while (to < xml_text.size() && (static_cast<unsigned char>(xml_text[to]) & 0xC0) == 0x80) ++to;
            return ChunkError{"Unclosed text tag in DOCX XML near: " + encoding::decode_utf8_lossy(xml_text.substr(from, to - from))};
        }
        auto text = xml::unescape(xml_text.substr(gt + 1, close - gt - 1));
        if (!text) return ChunkError{"Failed to decode XML entities: " + text.error().describe()};
        // Text elements that touch join as they stand; a paragraph end, break or tab between two
        // parts the words.
        std::string_view between = xml_text.substr(pos, at - pos);
        // A word split over two runs has only run tags in between, so "Hel" and "lo" become
        // "Hello"; with a paragraph end between them they stay apart.
        for (std::string_view mark : {"</w:p>", "<w:br", "<w:cr", "<w:tab"})
            if (between.find(mark) != std::string_view::npos) push_separator(result);
        std::string_view tag = xml_text.substr(at, gt - at);
        // The opening tag is searched for "preserve", the value of xml:space that keeps leading
        // and trailing spaces.
        push_text(result, *text, tag.find("preserve") != std::string_view::npos);
        // Six is the length of the closing tag. Both positions meet again here, so the next gap
        // starts right after this element.
        pos = search = close + 6;
    }
}

}  // namespace brevora::docx
