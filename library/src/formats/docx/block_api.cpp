#include "formats/docx/block_api.h"

#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "base/output_budget.h"
#include "formats/docx/side_parts.h"
#include "formats/docx/images_rels.h"
#include "formats/docx/walker/walker.h"
#include "formats/docx/xml_text.h"
#include "codecs/encoding/html_charset.h"
#include "text/blocks/html/to_markdown.h"
#include "formats/mail/mail.h"
#include "formats/rtf/rtf.h"
#include "codecs/opc/content_types.h"
#include "codecs/unicode.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::docx {

namespace {

BlocksResult parse_blocks(ByteView bytes, zip::DecompressionBudget& budget, OutputBudget& output, size_t depth);

// A web archive (MHT): a MIME message whose HTML body is the page, named so or declared so.
bool is_web_archive(std::string_view lower_path, const std::optional<std::string>& content_type) {
    if (lower_path.ends_with(".mht") || lower_path.ends_with(".mhtml")) return true;
    return content_type && (*content_type == "message/rfc822" || content_type->starts_with("multipart/related"));
}

std::string imported_part_text(const std::string& path, const std::optional<std::string>& content_type,
                               const std::string& bytes, zip::DecompressionBudget& budget, OutputBudget& output,
                               size_t depth) {
    const std::string lower = ascii_lower(path);
    // The part's text becomes paragraphs of the document, literal text that nothing reads as
    // Markdown again: written as it stands, not escaped.
    auto page = [](std::string_view html) {
        return text::html::html_to_markdown_str(html, text::html::Literal::AsWritten);
    };
    if (is_web_archive(lower, content_type)) {
        // Its headers, boundaries and encoded pictures are no text of the document: only the page.
        if (std::optional<std::string> html = mail::web_archive_html(bytes)) return page(*html);
        return page(encoding::decode_html(bytes));
    }
    for (std::string_view ext : {".html", ".htm", ".xhtml"})
        if (lower.ends_with(ext)) return page(encoding::decode_html(bytes));
    const bool rtf_bytes = bytes.size() >= 5 && bytes.compare(0, 5, "{\\rtf") == 0;
    if (lower.ends_with(".rtf") || rtf_bytes) {
        auto md = rtf::to_markdown_from_bytes(bytes);
        return md ? std::move(md).value() : std::string();
    }
    if (bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04", 4) == 0) {
        // Packages inside packages: bounded depth, so a self-containing package ends.
        if (depth + 1 > limits::DOCX_MAX_NESTED_PACKAGES) return {};
        auto nested = parse_blocks(bytes, budget, output, depth + 1);
        return nested ? imported_text(std::move(nested).value()) : std::string();
    }
    return encoding::decode_text(bytes);
}

// The imported part's path from its relationship target, relative to the main part's directory.
std::string import_path(std::string_view dir, std::string_view target) {
    if (!target.empty() && target.front() == '/') {
        while (!target.empty() && target.front() == '/') target.remove_prefix(1);
        return std::string(target);
    }
    if (dir.empty()) return std::string(target);
    while (target.substr(0, 2) == "./") target.remove_prefix(2);
    return fmt::format("{}/{}", dir, target);
}

BlocksResult resolve_imports(zip::Archive& archive, const std::string& main_part, BlockList blocks,
                             zip::DecompressionBudget& budget, OutputBudget& output, size_t depth) {
    size_t slash = main_part.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : main_part.substr(0, slash);
    const std::string rels_path = dir.empty() ? fmt::format("_rels/{}.rels", main_part)
                                              : fmt::format("{}/_rels/{}.rels", dir, main_part.substr(slash + 1));
    const RelationshipMap rels = parse_rels_targets(archive, rels_path);
    BlockList out;
    out.reserve(blocks.size());
    for (DocxBlock& b : blocks) {
        if (!b.alt_chunk_rel_id) {
            out.push_back(std::move(b));
            continue;
        }
        auto rel = rels.find(*b.alt_chunk_rel_id);
        if (rel == rels.end()) continue;
        const std::string path = import_path(dir, rel->second);
        std::optional<size_t> index = archive.find(path);
        if (!index || archive.info(*index).size > limits::DOCX_SIDE_PART_MAX_BYTES) continue;
        auto bytes = archive.read(*index, limits::DOCX_SIDE_PART_MAX_BYTES);
        if (!bytes) continue;
        const std::string text =
            imported_part_text(path, opc::declared_content_type(archive, path), *bytes, budget, output, depth);
        if (output.used() > output.limit()) return output.error();
        std::string_view rest = text;
        for (;;) {
            size_t cut = rest.find("\n\n");
            std::string_view piece = unicode::trim(rest.substr(0, cut));
            if (!piece.empty()) {
                if (!output.take_records(1, piece.size())) return output.error();
                DocxBlock copy;
                copy.text = std::string(piece);
                out.push_back(std::move(copy));
            }
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 2);
        }
    }
    return out;
}

BlocksResult parse_blocks(ByteView bytes, zip::DecompressionBudget& budget, OutputBudget& output, size_t depth) {
    auto archive = zip::Archive::open(bytes, budget, zip::Names::Parts);
    if (!archive) return ChunkError{package_open_failure(bytes, "DOCX is not a valid zip archive: ", archive.error().message)};
    std::string main_part = resolve_main_part(*archive).value_or("word/document.xml");
    // A presentation or workbook has a main part too; read as Word it would give nothing at all.
    if (opc::is_foreign_main_part(*archive, main_part, {"wordprocessingml", "ms-word"}))
        return ChunkError{fmt::format("DOCX is not a valid zip archive: main part '{}' is not a Word document", main_part)};
    const std::string not_found = fmt::format("main document part '{}' not found in DOCX", main_part);
    std::optional<size_t> index = archive->find(main_part);
    if (!index) return ChunkError{not_found};
    auto entry = archive->open_entry(*index);
    if (!entry) return ChunkError{not_found};
    auto blocks = walker::parse_document_xml_blocks_streaming(*entry, output);
    if (!blocks) return std::move(blocks).error();
    bool any_import = false;
    for (const DocxBlock& b : *blocks) any_import = any_import || b.alt_chunk_rel_id.has_value();
    if (!any_import) return blocks;
    return resolve_imports(*archive, main_part, std::move(blocks).value(), budget, output, depth);
}

}  // namespace

BlocksResult parse_docx_blocks(ByteView bytes, zip::DecompressionBudget& budget, OutputBudget* output, size_t depth) {
    // What the records may cost is measured against the package as stored, not as inflated: the
    // decompression limit alone would let a few megabytes of tiny paragraphs claim gigabytes.
    if (output) return parse_blocks(bytes, budget, *output, depth);
    OutputBudget own(bytes.size());
    return parse_blocks(bytes, budget, own, depth);
}

BlocksResult parse_docx_blocks(ByteView bytes) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    return parse_docx_blocks(bytes, budget);
}

std::string imported_text(BlockList blocks) {
    std::string out;
    bool first = true;
    for (DocxBlock& b : blocks) {
        if (unicode::is_blank(b.text)) continue;
        if (!first) out.append("\n\n");
        out.append(b.text);
        first = false;
    }
    return out;
}

namespace {

// Shorter texts say too little to stand alone in the paragraph modes; they ride on a neighbour.
constexpr size_t MIN_EVENT_BYTES = 10;

std::optional<PageBreakKind> break_of(const DocxBlock& b) {
    if (b.page_break) return PageBreakKind::Explicit;
    if (b.section_break) return PageBreakKind::Section;
    if (b.rendered_page_break) return PageBreakKind::Rendered;
    return std::nullopt;
}

enum class Lowered { Event, Short, Nothing };

// A block's event, and whether it stands alone, is short text for a neighbour, or holds no text
// (blank, or a picture without a description: "[Image]" names no content of its own).
std::pair<ParagraphEvent, Lowered> event_of(const DocxBlock& b) {
    ParagraphEvent e;
    e.is_code = is_code_paragraph(b);
    e.text = e.is_code ? std::string(trim_code(b.text)) : unicode::collapse_white_space(b.text);
    const bool bare_picture = e.text.empty() && b.has_drawing;
    if (b.is_table) {
        e.is_table = true;
    } else {
        e.heading_level = docx_heading_level(b.style, b.outline_level);
        e.is_heading = e.heading_level.has_value();
        e.is_list = b.is_list;
        e.break_kind = break_of(b);
        if (bare_picture) e.text = image_marker(b.first_image_alt);
    }
    if (e.text.size() >= MIN_EVENT_BYTES) return {std::move(e), Lowered::Event};
    if (e.text.empty() || bare_picture) return {std::move(e), Lowered::Nothing};
    // A heading is an event whatever its length: it shapes every mode's output.
    const Lowered kind = e.is_heading ? Lowered::Event : Lowered::Short;
    return {std::move(e), kind};
}

// The break of a paragraph that made no event goes to the event before it, when that has none.
void hand_back_break(ParagraphEvent* last, std::optional<PageBreakKind> kind) {
    if (kind && last && !last->break_kind) last->break_kind = kind;
}

// Short texts held for the next event, each on its own line at the start of its text. Before a
// heading, and at the end, they go to the end of the last event instead (they belong to the
// section they stand in, and a heading's text is copied as the heading into metadata), or
// become an event of their own at the place of the first when there is no event before them.
class ShortTexts {
public:
    void hold(const std::string& text, size_t position) {
        if (held_.empty()) first_position_ = position;
        else held_.push_back('\n');
        held_.append(text);
    }

    // Hands the held texts to `next`, the event about to be added to `list` (ParagraphEvents or
    // ParaOrImages).
    template <typename List>
    void give_to(ParagraphEvent& next, List& list) {
        if (held_.empty()) return;
        if (!next.is_heading) {
            held_.push_back('\n');
            held_.append(next.text);
            next.text.swap(held_);
            held_.clear();
            return;
        }
        finish(list);
    }

    template <typename List>
    void finish(List& list) {
        if (held_.empty()) return;
        if (ParagraphEvent* last = last_event(list)) {
            last->text.push_back('\n');
            last->text.append(held_);
        } else {
            ParagraphEvent e;
            e.text = std::move(held_);
            list.emplace(list.begin() + static_cast<std::ptrdiff_t>(first_position_), std::move(e));
        }
        held_.clear();
    }

private:
    static ParagraphEvent* last_event(std::vector<ParagraphEvent>& events) {
        return events.empty() ? nullptr : &events.back();
    }
    static ParagraphEvent* last_event(std::vector<ParaOrImage>& items) {
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (auto* e = std::get_if<ParagraphEvent>(&*it)) return e;
        return nullptr;
    }

    std::string held_;
    size_t first_position_ = 0;
};

}  // namespace

Result<std::vector<ParagraphEvent>> parse_docx_paragraph_events(ByteView bytes, zip::DecompressionBudget& budget,
                                                                OutputBudget* output) {
    auto blocks = parse_docx_blocks(bytes, budget, output);
    if (!blocks) return std::move(blocks).error();
    std::vector<ParagraphEvent> events;
    ShortTexts short_texts;
    for (const DocxBlock& b : *blocks) {
        auto [e, lowered] = event_of(b);
        if (lowered == Lowered::Event) {
            short_texts.give_to(e, events);
            events.push_back(std::move(e));
            continue;
        }
        if (lowered == Lowered::Short) short_texts.hold(e.text, events.size());
        if (!b.is_table) hand_back_break(events.empty() ? nullptr : &events.back(), break_of(b));
    }
    short_texts.finish(events);
    return events;
}

Result<std::vector<ParagraphEvent>> parse_docx_paragraph_events(ByteView bytes) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    return parse_docx_paragraph_events(bytes, budget);
}

IndexedParagraph index_paragraph(ParagraphEvent e, uint64_t index) {
    return {index, std::move(e.text), e.heading_level, e.is_heading, e.is_list, e.is_table, e.is_code};
}

std::vector<IndexedParagraph> index_events(std::vector<ParagraphEvent> events) {
    std::vector<IndexedParagraph> out;
    out.reserve(events.size());
    for (ParagraphEvent& e : events) out.push_back(index_paragraph(std::move(e), out.size()));
    return out;
}

Result<std::vector<IndexedParagraph>> parse_docx_indexed_paragraphs(ByteView bytes, OutputBudget* output) {
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto events = parse_docx_paragraph_events(bytes, budget, output);
    if (!events) return std::move(events).error();
    return index_events(std::move(events).value());
}

Result<std::vector<ParaOrImage>> parse_docx_paragraph_events_with_images(ByteView bytes,
                                                                         zip::DecompressionBudget& budget,
                                                                         OutputBudget* output) {
    auto blocks = parse_docx_blocks(bytes, budget, output);
    if (!blocks) return std::move(blocks).error();
    std::vector<ParaOrImage> items;
    ShortTexts short_texts;
    for (DocxBlock& b : *blocks) {
        auto [e, lowered] = event_of(b);
        if (lowered == Lowered::Event) {
            short_texts.give_to(e, items);
            items.emplace_back(std::move(e));
        } else {
            if (lowered == Lowered::Short) short_texts.hold(e.text, items.size());
            if (!b.is_table) {
                // A picture item between them stops the hand-back.
                ParagraphEvent* last = items.empty() ? nullptr : std::get_if<ParagraphEvent>(&items.back());
                hand_back_break(last, break_of(b));
            }
        }
        if (b.is_table) {
            for (auto& [id, alt] : b.images) items.emplace_back(ImageItem{std::move(id), std::move(alt), std::nullopt});
            continue;
        }
        if (!b.has_drawing) continue;
        const std::optional<PageBreakKind> kind = break_of(b);
        if (b.images.empty()) {
            items.emplace_back(ImageItem{b.first_image_rel_id, b.first_image_alt, kind});
            continue;
        }
        for (auto& [id, alt] : b.images)
            items.emplace_back(ImageItem{std::move(id), alt ? std::move(alt) : b.first_image_alt, kind});
    }
    short_texts.finish(items);
    return items;
}

}  // namespace brevora::docx
