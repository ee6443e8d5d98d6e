/*
 * Renders a presentation as one Markdown text, with or without its pictures. Both entry points
 * open the package, have parse_deck read the slides into a Parsed value, then pass that to
 * assemble with a callback that renders one slide. Parsing is finished before rendering starts, so
 * a slide that fails to parse ends the call before any text is built. The picture form also fills
 * a PictureStore while rendering.
 */
#include "formats/pptx/to_markdown.h"

#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "formats/pptx/archive.h"
#include "formats/pptx/markdown/blocks.h"
#include "formats/pptx/markdown/rels.h"
#include "formats/pptx/markdown/render.h"
#include "formats/pptx/markdown/slide_parse.h"
#include "formats/pptx/picture_store.h"
#include "formats/pptx/presentation.h"
#include "codecs/unicode.h"
#include "codecs/ole2/ole2.h"

namespace brevora::pptx::markdown {

namespace {

struct SlideEntry {
    uint64_t number;
    SlideMarkdownContent content;
    md_rels::PictureTargets pictures;  // the picture form only
};

struct Parsed {
    std::optional<std::string> title;
    std::map<uint64_t, std::string> section_starts;  // first position -> section name
    std::vector<SlideEntry> slides;
};

Result<Parsed> parse_deck(Package& pkg, bool keep_pictures) {
    Parsed out;
    out.title = md_rels::extract_presentation_title(pkg);
    // Sections are optional: without them the deck just gets no section headings. A section
    // without slides is dropped, and of two with the same first position the later name wins.
    if (auto sections = parse_presentation_sections(pkg))
        for (NamedSection& s : *sections)
            if (!s.positions.empty()) out.section_starts.insert_or_assign(s.positions.front(), std::move(s.name));
    for (const SlideName& slide : collect_slide_names(pkg.archive)) {
        auto bytes = read_zip_entry(pkg, slide.part);
        if (!bytes) return std::move(bytes).error();
        md_rels::SlideRels rels = md_rels::parse_slide_rels_with_images(pkg, slide.part);
        auto content = parse_slide_for_markdown(*bytes, rels.hyperlinks);
        if (!content) return std::move(content).error();
        append_diagram_blocks(pkg, slide.part, *content);
        append_chart_blocks(pkg, slide.part, *content);
        content->notes = md_rels::extract_notes_text(pkg, slide.part);
        out.slides.push_back(
            SlideEntry{slide.number, std::move(content).value(), keep_pictures ? std::move(rels.pictures) : md_rels::PictureTargets{}});
    }
    return out;
}

template <typename Render>
std::string assemble(const Parsed& deck, Render&& render) {
    std::vector<std::string> pieces;
    if (deck.title) {
        std::string_view t = unicode::trim(*deck.title);
        if (!t.empty()) pieces.push_back(fmt::format("# {}", t));
    }
    for (const SlideEntry& slide : deck.slides) {
        // The heading is added before the slide is rendered, so a section whose first slide turns
        // out blank keeps it.
        if (auto it = deck.section_starts.find(slide.number); it != deck.section_starts.end())
            pieces.push_back(fmt::format("# {}", unicode::trim(it->second)));
        std::string text = render(slide);
        if (!unicode::is_blank(text)) pieces.push_back(std::move(text));
    }
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // The divider goes only between pieces, so a blank slide dropped above leaves no doubled
        // divider.
        if (i) out.append("\n\n---\n\n");
        out.append(pieces[i]);
    }
    return std::string(unicode::trim(out));
}

Result<Package> open_for_markdown(ByteView bytes) {
    auto pkg = open_pptx(bytes);
    // An encrypted file is an OLE2 container rather than a zip, so its error is passed on
    // unchanged and only other failures get the prefix.
    if (!pkg && !ole2::is_encrypted_package(bytes))
        return ChunkError{fmt::format("Not a valid PPTX zip: {}", pkg.error().message)};
    return pkg;
}

}  // namespace

Result<std::string> to_markdown(ByteView bytes) {
    auto pkg = open_for_markdown(bytes);
    if (!pkg) return std::move(pkg).error();
    auto deck = parse_deck(*pkg, false);
    if (!deck) return std::move(deck).error();
    return assemble(*deck, [](const SlideEntry& s) { return slide_to_markdown(s.number, s.content); });
}

Result<MarkdownWithImages> to_markdown_with_images(ByteView bytes) {
    auto pkg = open_for_markdown(bytes);
    if (!pkg) return std::move(pkg).error();
    auto deck = parse_deck(*pkg, true);
    if (!deck) return std::move(deck).error();
    // A later slide part with the same number replaces the earlier one's picture map.
    std::map<uint64_t, const md_rels::PictureTargets*> by_number;
    // The pointers stay valid because deck->slides is not changed after this point.
    for (const SlideEntry& s : deck->slides) by_number.insert_or_assign(s.number, &s.pictures);
    // One store serves all slides, so take() has to wait until assemble has rendered the last of
    // them.
    PictureStore pictures(*pkg);
    std::string text = assemble(*deck, [&](const SlideEntry& s) {
        return slide_to_markdown_with_images(s.number, s.content, *by_number.at(s.number), pictures);
    });
    return MarkdownWithImages{std::move(text), pictures.take()};
}

}  // namespace brevora::pptx::markdown
