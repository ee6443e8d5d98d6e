/*
 * Turns an OpenDocument package into Markdown, pictures and document metadata, and labels the
 * chunks of a presentation with their slides. The path and byte forms meet in `load_in_call`,
 * which opens the package, walks its content and fills the metadata, drawing on one output budget
 * throughout. Chunking comes later and sees just that result: `chunk_odp` recognises a
 * presentation by the "source_type" stored at load time and finds slide borders through the "Slide
 * N" headings the walk wrote.
 */
#include "formats/odf/odf.h"

#include <fmt/format.h>

#include <map>

#include "base/file_io.h"
#include "formats/entry.h"
#include "formats/odf/container.h"
#include "formats/odf/text.h"
#include "codecs/unicode.h"
#include "modes/meta_object.h"

namespace brevora::odf {

namespace {

// The first line of the content that is not blank, trimmed.
std::optional<std::string> first_line(std::string_view content) {
    size_t pos = 0;
    // The bound lets `pos` equal the size, which happens after a final line break: `substr`
    // accepts that position and yields an empty last line, and the loop then ends.
    while (pos <= content.size()) {
        size_t nl = content.find('\n', pos);
        std::string_view line = content.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view t = unicode::trim(line);
        if (!t.empty()) return std::string(t);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return std::nullopt;
}

// Whether the name is a presentation's (.odp) rather than a text document's (.odt).
Result<bool> presentation_named(std::string_view file_name) {
    const std::string lower = ascii_lower(file_name);
    if (lower.size() >= 4 && lower.ends_with(".odt")) return false;
    if (lower.size() >= 4 && lower.ends_with(".odp")) return true;
    return ChunkError::invalid_argument(fmt::format("Expected .odt or .odp file path, got: {}", file_name));
}

Result<modes::pipeline::Loaded> load(std::string_view path) {
    if (auto named = presentation_named(path); !named) return std::move(named).error();
    return on_container_file(path, [&](ByteView data) {
        CallContext call(data.size());
        return load_in_call(data, path, call);
    });
}

}  // namespace

Result<modes::pipeline::Loaded> load_in_call(ByteView data, std::string_view file_name, CallContext& call) {
    // Tested again although `load` has done so, because `load_bytes` reaches this function without
    // that test.
    auto named = presentation_named(file_name);
    if (!named) return std::move(named).error();
    const bool presentation = *named;

    auto package = container::load(data, presentation, call.output);
    if (!package) return ChunkError::parse(std::move(package).error());
    auto rendered = text::content_to_markdown(package->content, presentation, package->picture_names,
                                                package->formulas, call.output);
    if (!rendered) return ChunkError::parse(std::move(rendered).error());

    std::optional<std::string> title, creator;
    if (package->meta) {
        title = container::extract_between(*package->meta, "<dc:title>", "</dc:title>");
        creator = container::extract_between(*package->meta, "<dc:creator>", "</dc:creator>");
    }
    modes::pipeline::Loaded loaded;
    loaded.text = std::move(rendered->markdown);
    loaded.images = std::move(package->images);
    // The number given matches the keys added below: three for a text document, and "slide_count"
    // as a fourth for a presentation.
    modes::MetaObject document(presentation ? 4 : 3);
    document.add("source_type", presentation ? "odp" : "odt").add("title", json_optional(title)).add("creator", json_optional(creator));
    if (presentation) document.add("slide_count", rendered->slide_count);
    loaded.document_metadata = std::move(document).take();
    return loaded;
}

Result<modes::pipeline::Loaded> load_bytes(ByteView data, std::string_view file_name) {
    return formats::own_call<&load_in_call>(data, file_name);
}

std::optional<uint64_t> slide_number_of(std::string_view text) {
    constexpr std::string_view PREFIX = "Slide ";
    if (text.size() < PREFIX.size() || text.substr(0, PREFIX.size()) != PREFIX) return std::nullopt;
    std::string_view rest = unicode::trim(text.substr(PREFIX.size()));
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so `n` cannot wrap. For 18446744073709551616 the last digit is
        // 6, the limit is 1844674407370955160 and `n` is one above it, so the text counts as no
        // slide number.
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

Result<ChunkList> chunk_odp(const modes::pipeline::Loaded& loaded, const modes::ModeParams& params) {
    auto chunks = modes::pipeline::chunk(loaded, params);
    if (!chunks) return chunks;
    const Json& meta = loaded.document_metadata;
    auto source = meta.is_object() ? meta.find("source_type") : meta.end();
    if (source == meta.end() || !source->is_string() || source->get_ref<const std::string&>() != "odp") return chunks;

    // The slide and title in force carry over from chunk to chunk, so a chunk without a slide
    // heading of its own belongs to the slide before it. This relies on the chunks being in
    // document order.
    std::optional<uint64_t> slide;
    std::optional<std::string> title;
    std::map<uint64_t, std::string> titles;
    for (Chunk& c : *chunks) {
        std::optional<uint64_t> from_content = slide_number_of(unicode::trim(c.content));
        std::optional<uint64_t> from_heading;
        if (const MetaValue* heading = c.metadata.find(MetaKey::section_heading)) {
            if (const auto* text = heading->get_if<std::string>()) from_heading = slide_number_of(*text);
        }
        // A chunk that is nothing but "Slide 2" opens the slide without giving it a title. If the
        // next chunk has the heading "Slide 2" and starts with "Roadmap", the number is unchanged,
        // the title is still unset, and "Roadmap" becomes the title.
        if (from_content) {
            slide = from_content;
            title.reset();
        } else if (from_heading) {
            if (!slide || *slide != *from_heading) {
                slide = from_heading;
                title.reset();
            }
            if (!title) title = first_line(c.content);
        }
        if (!slide) continue;
        // The first title found for a number stays, even if the same number comes up again later.
        if (title && !titles.count(*slide)) titles.emplace(*slide, *title);
        if (!c.metadata.is_object()) {
            c.metadata = Meta::object();  // as before: a null becomes an object
            c.metadata.add(MetaKey::slide_number, *slide);
            continue;
        }
        c.metadata.entries().reserve(c.metadata.size() + 2);  // with "slide_title", set below
        c.metadata.set(MetaKey::slide_number, *slide);
    }
    // Titles need a second pass, since a slide's title may come from a later chunk than the one
    // that opens it. A slide that yielded no title gets an explicit null, so the key is present
    // either way.
    for (Chunk& c : *chunks) {
        if (!c.metadata.is_object()) continue;
        const MetaValue* number = c.metadata.find(MetaKey::slide_number);
        const uint64_t* n = number ? number->get_if<uint64_t>() : nullptr;
        if (!n) continue;
        auto found = titles.find(*n);
        c.metadata.set(MetaKey::slide_title, found == titles.end() ? MetaValue() : MetaValue(found->second));
    }
    return chunks;
}

constexpr std::string_view EXTENSIONS[] = {"odt", "odp"};
constinit const formats::Format FORMAT = formats::loaded_document<&load, &load_in_call, &chunk_odp>(
    "odf", EXTENSIONS, "an OpenDocument text or presentation (.odt, .odp)",
    // A broken document reports its own error before the arguments.
    formats::CHECKED_WHEN_LOADED);

}  // namespace brevora::odf
