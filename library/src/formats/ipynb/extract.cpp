// The notebook reader proper: the notebook's facts, its cells and Markdown cell attachments.
#include "formats/ipynb/extract.h"

#include <algorithm>

#include <fmt/format.h>

#include "runtime/huge_pages.h"
#include "formats/ipynb/text_pieces.h"
#include "codecs/image_naming.h"
#include "codecs/unicode.h"
#include "codecs/encoding/encoding.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::ipynb::extract {

namespace {

using json_reader::Value;

// The value under `outer`, then `inner` (objects only), looked up without parsing a pointer.
std::optional<Value> at_keys(Value v, std::string_view outer, std::string_view inner) {
    auto found = v.find(outer);
    return found ? found->find(inner) : std::nullopt;
}

std::optional<std::string> string_at(Value v, std::string_view outer, std::string_view inner) {
    auto found = at_keys(v, outer, inner);
    if (!found || !found->is_string()) return std::nullopt;
    return std::string(found->as_string());
}

void read_facts(Value root, IpynbDoc& doc) {
    if (auto major = root.find("nbformat")) {
        auto minor = root.find("nbformat_minor");
        std::string& version = doc.nbformat.emplace();
        json_reader::append_compact(version, *major);
        version += '.';
        if (minor) json_reader::append_compact(version, *minor);
        else version += '0';
    }
    Value meta = lookup(root, "metadata");
    if (!meta.is_object()) return;
    doc.language = string_at(meta, "kernelspec", "language");
    if (!doc.language) doc.language = string_at(meta, "language_info", "name");
    // A display name that is there but no string gives no kernel; the name is only its stand-in.
    if (at_keys(meta, "kernelspec", "display_name")) doc.kernel = string_at(meta, "kernelspec", "display_name");
    else doc.kernel = string_at(meta, "kernelspec", "name");
}

// Text after the last "/" or "\": an attachment name must not lead a saved picture out of the
// caller's folder.
std::string_view base_name(std::string_view name) {
    const size_t sep = name.find_last_of("/\\");
    return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    size_t at = text.find(from);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    while (at != std::string::npos) {
        out.append(text, done, at - done);
        out += to;
        done = at + from.size();
        at = text.find(from, done);
    }
    out.append(text, done, std::string::npos);
    text = std::move(out);
}

// Decodes the pictures of a Markdown cell's attachments (or only checks them, see
// IpynbDoc::keep_pictures) and points the cell's references at them.
void read_attachments(Value attachments, std::string& text, IpynbDoc& doc) {
    if (!attachments.is_object()) return;
    for (size_t a = 0; a < attachments.size(); ++a) {
        const std::string_view name = attachments.key(a);
        Value bundle = attachments.value(a);
        if (!bundle.is_object()) continue;
        for (size_t e = 0; e < bundle.size(); ++e) {
            const std::string_view mime = bundle.key(e);
            if (mime.size() < 6 || mime.substr(0, 6) != "image/") continue;
            auto bytes = read_picture(TextPieces::of(bundle.value(e)), doc.keep_pictures);
            if (!bytes) continue;
            const std::string_view subtype = mime.substr(mime.rfind('/') + 1);
            // The reference in the text names the picture as it is handed out, safe to save.
            std::string picture =
                image_naming::safe_file_name(fmt::format("attachment_{}.{}", base_name(name), subtype));
            // An empty name would match the start of every other attachment's reference.
            if (!name.empty()) replace_all(text, fmt::format("attachment:{}", name), picture);
            if (doc.keep_pictures) doc.images.push_back(NamedImage{std::move(picture), std::move(*bytes)});
        }
    }
}

std::string_view trim_end(std::string_view s) { return unicode::trim_end(s); }

// The entries of a cell the writer reads, and where cell_entries puts them.
constexpr std::array<std::string_view, 6> CELL_KEYS = {"cell_type", "source", "input", "outputs", "attachments", "level"};
enum CellKey : size_t { CELL_TYPE, SOURCE, INPUT, OUTPUTS, ATTACHMENTS, LEVEL };

// A cell's entries in CELL_KEYS order, each key told apart by its length first and then compared
// with a constant: a cell's other entries ("metadata", "execution_count") cost one test.
Entries<CELL_KEYS.size()> cell_entries(Value c) {
    return entries_where<CELL_KEYS.size()>(c, [](std::string_view key) -> size_t {
        switch (key.size()) {
        case 9: return key == CELL_KEYS[CELL_TYPE] ? CELL_TYPE : CELL_KEYS.size();
        case 6: return key == CELL_KEYS[SOURCE] ? SOURCE : CELL_KEYS.size();
        case 5: return key == CELL_KEYS[INPUT] ? INPUT : key == CELL_KEYS[LEVEL] ? LEVEL : CELL_KEYS.size();
        case 7: return key == CELL_KEYS[OUTPUTS] ? OUTPUTS : CELL_KEYS.size();
        case 11: return key == CELL_KEYS[ATTACHMENTS] ? ATTACHMENTS : CELL_KEYS.size();
        default: return CELL_KEYS.size();
        }
    });
}

struct CellWriter {
    IpynbDoc& doc;
    std::string_view fence_language;
    uint64_t picture_counter = 0;

    void cell(Value c) {
        ++doc.cell_count;
        const auto entries = cell_entries(c);
        const std::string_view type = entries[CELL_TYPE].as_string();
        // A source that is there, even null, keeps "input" from standing in for it. An absent
        // one reads as a null value, which gives no text.
        const Value src = entries.has(SOURCE) ? entries[SOURCE] : entries[INPUT];
        std::string& out = doc.markdown;
        if (type == "code") {
            ++doc.code_cell_count;
            const OpenFence fence = open_fence(doc, fence_language);
            append_trimmed_end(out, src);
            close_fence(doc, fence);
            render_outputs(entries[OUTPUTS], doc, picture_counter);
        } else if (type == "markdown") {
            ++doc.markdown_cell_count;
            const Value attachments = entries[ATTACHMENTS];
            if (attachments.is_object()) {
                std::string text = join_source(src);
                read_attachments(attachments, text, doc);
                out += trim_end(text);
            } else {
                append_trimmed_end(out, src);
            }
            out += "\n\n";
        } else if (type == "heading") {
            const Value level = entries[LEVEL];
            uint64_t n = level.kind() == json_reader::Kind::Unsigned ? level.as_unsigned() : 1;
            n = std::clamp<uint64_t>(n, 1, 6);
            const std::string source = join_source(src);
            out.append(n, '#');
            out += ' ';
            out += unicode::trim(source);
            out += "\n\n";
        } else {
            const size_t at = out.size();
            append_trimmed_end(out, src);
            if (out.size() != at) out += "\n\n";
        }
    }
};

// Trims the Markdown; the fences, which start and end with backticks, keep their text.
void trim_in_place(IpynbDoc& doc) {
    std::string& s = doc.markdown;
    const std::string_view t = unicode::trim(s);
    if (t.size() == s.size()) return;
    const size_t start = static_cast<size_t>(t.data() - s.data());
    s.erase(start + t.size());
    s.erase(0, start);
    for (auto& [begin, end] : doc.fences) {
        begin -= start;
        end -= start;
    }
}

// The info a code cell's fence is opened with: the notebook's language, or none when that would
// break the fence line (a backtick, which lengthens the fence so that its closing line no longer
// closes it and every later cell reads as code; a line break, which puts the rest into the code).
std::string_view fence_info(const std::optional<std::string>& language) {
    if (!language || language->find_first_of("`\n\r") != std::string::npos) return {};
    return *language;
}

struct ParsedNotebook {
    json_reader::ParseResult parsed;
    std::string_view text;  // what was parsed
};

// The notebook's JSON, parsed from `data` as it stands when it is UTF-8 and from its decoding
// otherwise (kept in `storage`). The parser accepts well-formed UTF-8 only, in strings and outside
// them, so a parse that succeeds proves the bytes valid: they are checked in a pass of their own
// only when it fails, which for a large notebook is one pass over it fewer.
ParsedNotebook parse_notebook(ByteView data, std::string& storage) {
    if (encoding::taken_as_is_if_utf8(data)) {
        auto parsed = json_reader::parse(data);
        if (parsed.ok() || encoding::is_valid_utf8(data)) return {std::move(parsed), data};
    }
    const std::string_view text = encoding::to_utf8_bytes(data, storage);
    return {json_reader::parse(text), text};
}

}  // namespace

std::variant<IpynbDoc, std::string> extract(ByteView data, bool keep_pictures) {
    std::string storage;
    auto [parsed, text] = parse_notebook(data, storage);
    if (!parsed.ok()) return fmt::format("Not a valid .ipynb (JSON) file: {}", parsed.error.description());
    const Value root = parsed.document->root();

    IpynbDoc doc;
    doc.keep_pictures = keep_pictures;
    // The Markdown is mostly the cells' text, rarely longer than the notebook: room for it once
    // instead of doubling (a doubling copies what was written and touches fresh pages again).
    // Pages reserved and never written cost no memory.
    runtime::reserve_huge(doc.markdown, text.size());
    read_facts(root, doc);
    CellWriter writer{doc, fence_info(doc.language)};
    Value cells = lookup(root, "cells");
    if (cells.is_array()) {
        // A code cell mostly writes a fence and its output one more. Each fence comes from an
        // object of over 20 bytes ({"input":"x","cell_type":"code"} is one of the shortest): that
        // bounds the guess by what the notebook holds.
        doc.fences.reserve(std::min(2 * cells.size(), text.size() / 20));
        for (size_t i = 0; i < cells.size(); ++i) writer.cell(cells.element(i));
    } else if (Value sheets = lookup(root, "worksheets"); sheets.is_array()) {
        for (size_t w = 0; w < sheets.size(); ++w) {
            Value sheet_cells = lookup(sheets.element(w), "cells");
            if (!sheet_cells.is_array()) continue;
            for (size_t i = 0; i < sheet_cells.size(); ++i) writer.cell(sheet_cells.element(i));
        }
    }
    trim_in_place(doc);
    return doc;
}

}  // namespace brevora::ipynb::extract
