/*
 * Opens a presentation zip under a decompression budget and finds and reads its parts. open_pptx
 * turns away encrypted files and packages of another kind; the Package it returns feeds the part
 * readers. Parts are found by name pattern, as slides are, or through relationship text, which
 * read_rels_text fetches and resolve_related_parts or notes_part_of turns into part names. Those
 * two work on strings alone, so one read of a slide's relationships can serve several lookups.
 * Opening and read_zip_entry report failures as messages, while the relationship and notes readers
 * return an empty optional.
 */
#include "formats/pptx/archive.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "formats/pptx/slide_xml.h"
#include "codecs/ole2/ole2.h"
#include "codecs/opc/content_types.h"
#include "codecs/opc/part_names.h"
#include "codecs/unicode.h"

namespace brevora::pptx {

namespace {

constexpr std::string_view SLIDE_PREFIX = "ppt/slides/slide";
constexpr std::string_view SLIDE_SUFFIX = ".xml";

}  // namespace

Result<Package> open_pptx(ByteView bytes) {
    // Made before the archive, which is opened against it. Moving the pointer into the Package
    // later leaves the budget at the same address.
    auto budget = std::make_unique<zip::DecompressionBudget>(
        zip::DecompressionBudget::for_package(bytes.size(), limits::PPTX_INFLATE_BUDGET_PER_INPUT_BYTE));
    auto archive = zip::Archive::open(bytes, *budget, zip::Names::Parts);
    // Asked only after the zip fails to open: a password-protected deck is an OLE2 container, not
    // a zip, so it always arrives here as a failed open.
    if (!archive && ole2::is_encrypted_package(bytes))
        return ChunkError{"Encrypted .pptx files are not supported (password protected)"};
    if (!archive) return ChunkError{fmt::format("PPTX is not a valid zip: {}", archive.error().message)};
    // A Word document or workbook would otherwise read as a deck without slides.
    std::optional<std::string> main_part = opc::office_document_part(*archive);
    // A package that names no main part passes; only one declared as something else is refused.
    if (main_part && opc::is_foreign_main_part(*archive, *main_part, {"presentationml", "ms-powerpoint"}))
        return ChunkError{fmt::format("PPTX is not a valid zip: main part '{}' is not a presentation", *main_part)};
    return Package{std::move(budget), std::move(archive).value()};
}

Result<std::string> read_zip_entry(Package& pkg, std::string_view name) {
    auto data = pkg.archive.read(name, limits::PPTX_PART_MAX_BYTES);
    if (data) return std::move(data).value();
    const zip::Error& e = data.error();
    if (e.kind == zip::Error::Kind::NotFound || e.kind == zip::Error::Kind::Open)
        return ChunkError{fmt::format("Entry '{}' not found in PPTX archive", name)};
    return ChunkError{fmt::format("Failed to read '{}': {}", name, e.message)};
}

SlideList collect_slide_names(const zip::Archive& archive) {
    SlideList out;
    for (size_t i = 0; i < archive.size(); ++i) {
        std::string_view name = archive.name(i);
        // The length test comes first so that prefix and suffix cannot overlap and the subtraction
        // below cannot wrap. For "ppt/slides/slide12.xml" it leaves 22 - 16 - 4 = 2 characters,
        // "12".
        if (name.size() < SLIDE_PREFIX.size() + SLIDE_SUFFIX.size() || !opc::part_name_starts_with(name, SLIDE_PREFIX) ||
            !opc::part_name_ends_with(name, SLIDE_SUFFIX))
            continue;
        std::string_view middle =
            name.substr(SLIDE_PREFIX.size(), name.size() - SLIDE_PREFIX.size() - SLIDE_SUFFIX.size());
        if (auto n = ascii_parse_unsigned(middle)) out.push_back({*n, std::string(name)});
    }
    // Compares numbers, not names, so slide2 comes before slide10.
    std::stable_sort(out.begin(), out.end(), [](const SlideName& a, const SlideName& b) { return a.number < b.number; });
    return out;
}

std::optional<std::string> read_rels_text(Package& pkg, std::string_view part) {
    auto text = pkg.archive.read_text(rels_part_name(part), limits::PPTX_PART_MAX_BYTES);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

std::vector<std::string> resolve_related_parts(std::string_view rels_text, std::string_view slide_part,
                                               const std::vector<std::string>& ids,
                                               bool (*accepts)(std::string_view entry)) {
    std::vector<std::string> out;
    if (slide_part.find('/') == std::string_view::npos) return out;
    const std::vector<std::string_view> entries = relationship_pieces(rels_text);
    for (const std::string& id : ids) {
        for (std::string_view entry : entries) {
            // Tested before the Id, so an entry of another kind that shares the id is passed over
            // and the search goes on.
            if (!accepts(entry)) continue;
            auto entry_id = decoded_attribute(entry, "Id");
            if (!entry_id || *entry_id != id) continue;
            if (auto target = decoded_attribute(entry, "Target")) {
                std::string part = resolve_relative_path(part_directory(slide_part), *target);
                // Two ids may lead to the same part; it keeps the place of the first.
                if (std::find(out.begin(), out.end(), part) == out.end()) out.push_back(std::move(part));
            }
            // Outside the Target test on purpose of the rule that the first match decides: without
            // a Target the id yields nothing, and later entries with the same Id are not tried.
            break;
        }
    }
    return out;
}

std::optional<std::string> notes_part_of(std::string_view rels_text, std::string_view slide_part) {
    for (std::string_view piece : relationship_pieces(rels_text)) {
        // Searches the whole entry text, not just its Type. The second test is needed because
        // "notesSlideLayout" contains "notesSlide".
        if (piece.find("notesSlide") == std::string_view::npos ||
            piece.find("notesSlideLayout") != std::string_view::npos)
            continue;
        auto target = decoded_attribute(piece, "Target");
        if (!target) continue;
        return resolve_relative_path(part_directory(slide_part), *target);
    }
    return std::nullopt;
}

std::optional<std::string> read_notes_part(Package& pkg, std::string_view notes_part) {
    auto bytes = read_zip_entry(pkg, notes_part);
    if (!bytes) return std::nullopt;
    auto notes = parse_slide_xml(*bytes, xml_walk::PartKind::NotesPage);
    if (!notes) return std::nullopt;
    std::string out;
    for (const std::string& line : notes->lines) {
        std::string_view t = unicode::trim(line);
        if (t.empty()) continue;
        // The separator goes in front of each kept line but the first, so dropped blank lines
        // leave no empty rows.
        if (!out.empty()) out.push_back('\n');
        out.append(t);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> parse_notes_xml(Package& pkg, std::string_view slide_part) {
    auto rels = read_rels_text(pkg, slide_part);
    if (!rels) return std::nullopt;
    auto notes = notes_part_of(*rels, slide_part);
    if (!notes) return std::nullopt;
    return read_notes_part(pkg, *notes);
}

}  // namespace brevora::pptx
