#include "formats/odf/container.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "base/output_budget.h"
#include "formats/odf/manifest.h"
#include "formats/odf/text.h"
#include "codecs/image_naming.h"
#include "codecs/encoding/encoding.h"
#include "codecs/encoding/entities.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"
#include "text/math/formula.h"

namespace brevora::odf::container {

namespace {

constexpr std::string_view PICTURES_PREFIX = "Pictures/";

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// "Object 1/content.xml": the content of an object embedded one level down.
bool is_object_content(std::string_view name) {
    const size_t slash = name.find('/');
    return slash != std::string_view::npos && slash > 0 && name.substr(slash + 1) == "content.xml";
}

// A formula object's MathML written on one line; none for any other object or one unreadable.
std::optional<std::string> formula_text(std::string_view content) {
    xml::Reader reader(content);
    xml::Event ev;
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind == xml::EventKind::Empty) return std::nullopt;
        if (ev.kind != xml::EventKind::Start) continue;
        if (xml::local_name(ev.name) != "math") return std::nullopt;
        brevora::text::math::Element math;
        if (!brevora::text::math::read_element(reader, ev, math)) return std::nullopt;
        std::string linear = brevora::text::math::mathml_text(math);
        if (unicode::is_blank(linear) || !encoding::is_valid_utf8(linear)) return std::nullopt;
        return linear;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> extract_between(std::string_view text, std::string_view open, std::string_view close) {
    size_t start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    start += open.size();
    size_t end = text.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string decoded = encoding::decode_predefined(text.substr(start, end - start));
    std::string_view trimmed = unicode::trim(decoded);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

Expected<OdfContainer, std::string> load(ByteView bytes, bool expect_presentation, const OutputBudget& output) {
    auto budget = zip::DecompressionBudget::for_package(bytes.size());
    auto archive = zip::Archive::open(bytes, budget);
    if (!archive) return fmt::format("Not a valid ODF (zip) file: {}", archive.error().message);

    // Every read below draws on the one budget; once it is spent the call fails with its message
    // rather than taking a bomb for a missing or unreadable entry.
    auto read = [&](std::string_view name) { return archive->try_read(name); };

    std::optional<std::string> manifest = read("META-INF/manifest.xml");
    if (budget.spent()) return budget.exceeded_message();
    // Only a ciphered content.xml makes the document unreadable; other entries stored encrypted
    // (a picture, say) are passed over below.
    const std::unordered_set<std::string> encrypted =
        manifest ? manifest::encrypted_entries(encoding::decode_utf8_lossy(*manifest)) : std::unordered_set<std::string>{};
    if (manifest::content_encrypted(encrypted))
        return std::string("ODF file is encrypted (password-protected); cannot extract");
    manifest.reset();

    // content.xml is held whole, and its Markdown beside it, so it may inflate only as far as the
    // call's output budget, which goes by the package as stored: a few megabytes of package must
    // not claim gigabytes of markup before the walk could count what it makes.
    const uint64_t room = budget.limit() - std::min(budget.limit(), budget.used());
    auto content_read = archive->read("content.xml", output.limit());
    if (!content_read && content_read.error().kind == zip::Error::Kind::TooLarge) {
        // One that even declares more than the decompression budget had left is the bomb it says.
        const std::optional<size_t> index = archive->find("content.xml");
        if (index && archive->info(*index).size > room) return budget.exceeded_message();
        return output.message();
    }
    if (budget.spent()) return budget.exceeded_message();
    std::optional<std::string> content;
    if (content_read) content = std::move(content_read).value();
    if (!content) return std::string("ODF file has no content.xml");
    OdfContainer out;
    out.content = encoding::decode_utf8_lossy(*content);
    content.reset();

    std::optional<std::string> mimetype = read("mimetype");
    if (budget.spent()) return budget.exceeded_message();
    if (mimetype) {
        std::string type = encoding::decode_utf8_lossy(*mimetype);
        bool is_text = contains(type, "opendocument.text");
        bool is_presentation = contains(type, "opendocument.presentation");
        if ((expect_presentation && is_text && !is_presentation) || (!expect_presentation && is_presentation && !is_text))
            return fmt::format("ODF mimetype mismatch: {}", unicode::trim(type));
    }

    std::optional<std::string> meta = encrypted.contains("meta.xml") ? std::nullopt : read("meta.xml");
    if (budget.spent()) return budget.exceeded_message();
    if (meta) out.meta = encoding::decode_utf8_lossy(*meta);

    for (size_t i = 0; i < archive->size(); ++i) {
        std::string_view name = archive->name(i);
        if (is_object_content(name) && !encrypted.contains(std::string(name))) {
            auto data = archive->read(i, output.limit());
            if (budget.spent()) return budget.exceeded_message();
            if (!data) continue;
            if (std::optional<std::string> formula = formula_text(*data))
                out.formulas[std::string(name.substr(0, name.find('/')))] = std::move(*formula);
            continue;
        }
        if (name.size() < PICTURES_PREFIX.size() || name.substr(0, PICTURES_PREFIX.size()) != PICTURES_PREFIX ||
            name.back() == '/' || encrypted.contains(std::string(name)))
            continue;
        // Only names that can be pictures are inflated at all.
        if (!image_naming::name_for_path(std::string_view(), name)) continue;
        auto data = archive->read(i);
        if (budget.spent()) return budget.exceeded_message();
        if (!data) continue;
        std::optional<std::string> picture = image_naming::name_for_path(*data, name);
        if (!picture) continue;
        std::string file_name(name.substr(name.rfind('/') + 1));
        out.picture_names[file_name] = *picture;
        bool seen = false;
        for (const NamedImage& image : out.images)
            if (image.name == *picture) {
                seen = true;
                break;
            }
        if (!seen) out.images.push_back(NamedImage{std::move(*picture), std::move(data).value()});
    }
    return out;
}

Expected<OdfContainer, std::string> load(ByteView bytes, bool expect_presentation) {
    return load(bytes, expect_presentation, OutputBudget(bytes.size()));
}

}  // namespace brevora::odf::container
