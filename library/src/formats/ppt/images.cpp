/*
 * Finds which pictures the slides show and joins them with the deck's text, as chunks or as
 * Markdown. Extraction decodes the picture store into a list indexed by pib - 1, gathers one pib
 * list per slide, and turns a pib that hits a decoded entry into a named picture. The slide lists
 * come from the persist resolution when there is one, else from a scan of the whole stream. The
 * two callers at the end load the text first: its failure fails the call, while a failed picture
 * extraction leaves a result with the text alone.
 */
#include "formats/ppt/images.h"

#include <fmt/format.h>

#include <map>

#include "base/file_io.h"
#include "base/json.h"
#include "modes/office97/markdown.h"
#include "formats/ppt/persist.h"
#include "formats/ppt/ppt.h"
#include "formats/ppt/records.h"
#include "formats/ppt/structural.h"
#include "formats/ppt/text_extractor.h"

namespace brevora::ppt::images {

namespace {

using Entry = std::optional<odraw::DecodedBlip>;

// The direct children of the first BStore in [start, end), one entry each (pib k + 1 is entry k).
std::vector<Entry> store_entries(std::string_view stream, size_t start, size_t end,
                                 std::optional<std::string_view> pictures) {
    // A child that is no picture, or one that does not decode, still takes an empty slot, since
    // pibs count children by position. With a picture, an unknown record and a picture, pib 3 must
    // find the third slot.
    std::vector<Entry> entries;
    auto store = odraw::find_record_at(stream, start, end, odraw::rt::BSTORE, 0);
    if (!store) return entries;
    odraw::for_each(stream, store->body_start, store->body_end, [&](const odraw::Header& h) {
        const std::string_view body = stream.substr(h.body_start, h.body_end - h.body_start);
        if (odraw::is_blip_type(h.record_type)) entries.push_back(odraw::decode_blip(h.record_type, h.instance, body));
        else if (h.record_type == odraw::rt::FBSE) entries.push_back(odraw::decode_fbse_blip(body, pictures));
        else entries.emplace_back();
    });
    return entries;
}

// Every picture of the Pictures stream's top-level records, in stream order.
std::vector<odraw::DecodedBlip> pictures_stream_scan(std::string_view pictures) {
    // Nothing indexes this list, so a record that gives no picture is dropped here rather than
    // kept as an empty slot.
    std::vector<odraw::DecodedBlip> out;
    odraw::for_each(pictures, 0, pictures.size(), [&](const odraw::Header& h) {
        const std::string_view body = pictures.substr(h.body_start, h.body_end - h.body_start);
        Entry blip;
        if (odraw::is_blip_type(h.record_type)) blip = odraw::decode_blip(h.record_type, h.instance, body);
        else if (h.record_type == odraw::rt::FBSE) blip = odraw::decode_fbse_embedded(body);
        if (blip) out.push_back(*blip);
    });
    return out;
}

bool any_text(const std::vector<text_extractor::SlideParagraphs>& slides) {
    for (const auto& s : slides)
        if (!s.empty()) return true;
    return false;
}

}  // namespace

void collect_slide_pibs_at(std::string_view stream, size_t start, size_t end, std::vector<std::vector<uint32_t>>& lists,
                           size_t depth) {
    // A Slide is matched by type before the container test, so its whole body goes to the pib
    // search and is not walked for further Slides. Other containers are entered only below
    // MAX_DEPTH, which bounds the recursion.
    records::for_each(stream, start, end, [&](const RecordHeader& h) {
        if (h.record_type == rt::SLIDE) {
            // The list is added even when the slide shows nothing, so that a list's index stays
            // the slide's number.
            lists.emplace_back();
            odraw::collect_pib_values_at(stream, h.body_start, h.body_end, lists.back(), 0);
        } else if (h.record_type == rt::NOTES || h.record_type == rt::MAIN_MASTER) {
            return;
        } else if (h.is_container() && depth < records::MAX_DEPTH) {
            collect_slide_pibs_at(stream, h.body_start, h.body_end, lists, depth + 1);
        }
    });
}

Result<PptImages> extract_ppt_images_bytes(std::string_view bytes) {
    auto cfb = PptCfb::open(bytes);
    if (!cfb) return std::move(cfb).error();
    auto streams = cfb->document_and_current_user();
    if (!streams) return std::move(streams).error();
    auto pictures = cfb->pictures_stream();
    if (!pictures) return std::move(pictures).error();
    PptImages out;
    // Both streams move to the heap before a view of them is taken. The pictures borrow their
    // bytes from these strings, and moving `out` to the caller then moves only the pointers, not
    // the characters.
    out.stream = std::make_unique<std::string>(std::move(streams->first));
    if (*pictures) out.pictures = std::make_unique<std::string>(std::move(**pictures));
    const std::string_view stream = *out.stream;
    std::optional<std::string_view> pictures_view;
    if (out.pictures) pictures_view = *out.pictures;
    std::optional<std::string_view> current_user;
    if (streams->second) current_user = *streams->second;
    const auto resolution = persist::resolve(stream, current_user);

    std::vector<Entry> entries;
    std::vector<std::vector<uint32_t>> slides;
    bool slides_match_text = true;
    if (resolution) {
        const auto [body_start, body_end] = resolution->document_body;
        // Only the current Document's body is searched, so a picture store elsewhere in the stream
        // is not taken for this one.
        entries = store_entries(stream, body_start, body_end, pictures_view);
        for (size_t offset : resolution->slide_offsets) {
            // Added before the header is parsed: list k must belong to slide_offsets[k] even if
            // nothing can be read there.
            slides.emplace_back();
            if (auto h = records::parse_header(stream, offset, stream.size()))
                odraw::collect_pib_values_at(stream, h->body_start, h->body_end, slides.back(), 0);
        }
    } else {
        entries = store_entries(stream, 0, stream.size(), pictures_view);
        collect_slide_pibs_at(stream, 0, stream.size(), slides, 0);
        // The text numbers slides by its slide list when that has text; the Slide containers then
        // stand for the same slides only when there are as many of them.
        bool shows_picture = false;
        // The text is extracted only if some slide names a pib, because without one there is no
        // picture to place.
        for (const auto& pibs : slides) shows_picture = shows_picture || !pibs.empty();
        if (shows_picture) {
            const auto text = text_extractor::extract_slides_live(stream, std::nullopt);
            // With 4 Slide containers and 3 text slides the pictures get no position. A deck
            // without any text has no numbering to disagree with, so the containers' own order
            // stands.
            slides_match_text = !any_text(text) || text.size() == slides.size();
        }
    }

    odraw::PictureNamer namer(bytes.size());
    for (size_t s = 0; s < slides.size(); ++s) {
        for (uint32_t pib : slides[s]) {
            // Pibs are 1-based and 0 names no entry. With 5 entries, pib 5 reads entry 4 and pib 6
            // is skipped, as is a pib whose slot is empty.
            if (pib == 0 || pib - 1 >= entries.size() || !entries[pib - 1]) continue;
            auto name = namer.name(*entries[pib - 1]);
            if (!name) continue;
            std::optional<size_t> position;
            if (slides_match_text) position = s;
            out.images.push_back({position, std::move(*name), entries[pib - 1]->bytes});
        }
    }
    // This also runs when slides do name pictures but none of them could be decoded and named.
    // Fewer than 8 bytes cannot hold even one record header.
    if (out.images.empty() && pictures_view && pictures_view->size() >= 8) {
        for (const auto& blip : pictures_stream_scan(*pictures_view))
            if (auto name = namer.name(blip)) out.images.push_back({std::nullopt, std::move(*name), blip.bytes});
    }
    return out;
}

Result<ChunksWithImages> chunk_with_images_impl_bytes(const modes::office97::Builder& builder, std::string_view bytes,
                                                      std::string_view source) {
    auto loaded = structural::load_ppt_paragraphs_bytes(bytes);
    if (!loaded) return std::move(loaded).error();
    auto pictures = extract_ppt_images_bytes(bytes);
    // `none` is a named local because `images` may refer to it until the function returns.
    const std::vector<PptImage> none;
    const std::vector<PptImage>& images = pictures ? pictures->images : none;
    // Taken while the paragraphs are still in place, since the next statement moves them away.
    const DeckInfo deck = DeckInfo::of(loaded->paragraphs, loaded->slide_count);
    return modes::office97::pictures_then_records(
        builder, std::move(loaded->paragraphs), source, images, odraw::PositionKey::PageNumber,
        [&deck](std::string_view s, const modes::office97::builders::ParagraphRecord& r, uint64_t index, uint64_t total) {
            return deck.chunk_metadata(s, r, index, total, deck.document_metadata());
        });
}

Result<MarkdownWithImages> to_markdown_with_images_bytes(std::string_view bytes) {
    // The slides as the plain Markdown reads them, so a picture's slide is its text's slide.
    auto loaded = structural::load_ppt_paragraphs_bytes(bytes);
    if (!loaded) return std::move(loaded).error();
    auto pictures = extract_ppt_images_bytes(bytes);
    const std::vector<PptImage> none;
    const std::vector<PptImage>& images = pictures ? pictures->images : none;

    // The ordered map puts slides back in number order and gives a slide with pictures but no text
    // an entry of its own. Text on slides 0 and 2 and a picture on slide 1 come out as 0, 1, 2.
    // Paragraphs without a page join slide 0, and the loaded page breaks are dropped because new
    // ones are set below.
    std::map<size_t, std::vector<modes::office97::DocParagraph>> slides;
    for (auto& p : loaded->paragraphs)
        if (!p.kind.is(modes::office97::ParagraphKind::Tag::PageBreak)) slides[p.page.value_or(0)].push_back(std::move(p));
    for (const auto& image : images)
        if (image.position) slides[*image.position].push_back(modes::office97::DocParagraph::normal(odraw::picture_reference(image.name)));
    std::vector<modes::office97::DocParagraph> paragraphs;
    for (auto& [n, slide] : slides) {
        for (auto& p : slide) paragraphs.push_back(std::move(p));
        paragraphs.push_back(modes::office97::DocParagraph::page_break());
    }
    // Pictures without a slide follow the last slide's break. If there are none, that break ends
    // the list and the loop below removes it.
    for (const auto& image : images)
        if (!image.position) paragraphs.push_back(modes::office97::DocParagraph::normal(odraw::picture_reference(image.name)));
    while (!paragraphs.empty() && paragraphs.back().kind.is(modes::office97::ParagraphKind::Tag::PageBreak)) paragraphs.pop_back();
    return MarkdownWithImages{modes::office97::render_paragraphs_markdown(std::move(paragraphs)), odraw::unique_images(images)};
}

}  // namespace brevora::ppt::images
