/*
 * Groups the slides of a deck into sections and emits heading and body records for them.
 * build_section_chunks reads every slide, then picks one of two routes: the sections named in the
 * presentation, or sections opened by divider slides. If the divider route yields nothing but
 * headings, its records are thrown away and each slide is classified by itself. All routes append
 * to the one record list of a Builder, so the order of the calls is the order of the output.
 */
#include "formats/pptx/modes/section.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core_limits.h"
#include "formats/pptx/modes/classify.h"
#include "formats/pptx/presentation.h"
#include "formats/pptx/slide_xml.h"
#include "formats/pptx/modes/text_split.h"
#include "codecs/unicode.h"

namespace brevora::pptx::section {

namespace {

// One slide that has text, held until its section is flushed. The title is read only when slides
// come before the first divider and the section needs a name.
struct SectionSlide {
    std::string text;
    uint64_t number;
    std::optional<std::string> title;
};

// A title and no line with text: the slide opens a section.
bool is_divider(const SlideContent& slide) {
    // Only the title and lines are looked at, so a slide with a title and notes still counts as a
    // divider.
    if (!slide.title) return false;
    for (const std::string& line : slide.lines)
        if (!unicode::is_blank(line)) return false;
    return true;
}

MetaPair range(uint64_t first, uint64_t last) { return {first, last}; }

// Collects the records of one deck. total_ is the number of slide parts and goes into the metadata
// of each record, whichever route made it.
class Builder {
public:
    explicit Builder(uint64_t total) : total_(total) {}

    void heading(std::string content, std::string heading_text, uint64_t first, uint64_t last, uint64_t count) {
        Meta meta = std::move(Meta::object(4)
                                  .add(MetaKey::section_heading, std::move(heading_text))
                                  .add(MetaKey::slide_range, range(first, last))
                                  .add(MetaKey::slide_count, count)
                                  .add(MetaKey::document_metadata, pptx_document_metadata(total_)));
        records.push_back({std::move(content), std::move(meta), RecordKind::Heading});
    }

    // Joins the slides of a section and cuts the result if it is too long. No slides, or nothing
    // but white space, gives no record, so a heading can stand without a body.
    void flush_section_body(const std::string& heading_text, const std::vector<SectionSlide>& slides) {
        if (slides.empty()) return;
        std::string joined;
        for (size_t i = 0; i < slides.size(); ++i) {
            if (i) joined.append("\n\n");
            joined.append(slides[i].text);
        }
        // body is a view into joined, which must stay unchanged until the pieces have been made.
        std::string_view body = unicode::trim(joined);
        if (body.empty()) return;
        std::vector<std::string> pieces = body.size() <= limits::SECTION_MAX_BYTES
                                              ? std::vector<std::string>{std::string(body)}
                                              : text_split::split_large_text(body, limits::SECTION_MAX_BYTES);
        // The part fields are filled only for a body that was really cut: three pieces carry 1 of
        // 3, 2 of 3 and 3 of 3, while a single piece has empty values.
        const bool split = pieces.size() > 1;
        for (size_t i = 0; i < pieces.size(); ++i) {
            Meta meta = std::move(Meta::object(6)
                                      .add(MetaKey::section_heading, heading_text)
                                      .add(MetaKey::slide_range, range(slides.front().number, slides.back().number))
                                      .add(MetaKey::slide_count, uint64_t{slides.size()})
                                      .add(MetaKey::split_part, split ? MetaValue(uint64_t{i + 1}) : MetaValue())
                                      .add(MetaKey::split_total, split ? MetaValue(uint64_t{pieces.size()}) : MetaValue())
                                      .add(MetaKey::document_metadata, pptx_document_metadata(total_)));
            records.push_back({std::move(pieces[i]), std::move(meta), RecordKind::Section});
        }
    }

    // Emits a heading and a body for each section that has a slide with text. The budget limits
    // the total text copied: a slide listed by several sections is copied and counted once for
    // each of them.
    void from_named_sections(const NumberedSlides& slides, const std::vector<NamedSection>& sections,
                             uint64_t text_budget) {
        uint64_t used = 0;
        // Slides by number, in deck order, so each section costs its own listed numbers only.
        std::unordered_map<uint64_t, std::vector<size_t>> by_number;
        for (size_t i = 0; i < slides.size(); ++i) by_number[slides[i].first].push_back(i);
        for (const NamedSection& s : sections) {
            std::vector<size_t> picked;
            for (uint64_t n : s.positions)
                if (auto it = by_number.find(n); it != by_number.end())
                    picked.insert(picked.end(), it->second.begin(), it->second.end());
            // Positions may come in any order and repeat. Indexes 2, 0, 2 become 0, 2, so the body
            // follows deck order and holds each slide once.
            std::sort(picked.begin(), picked.end());
            picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
            std::vector<SectionSlide> members;
            for (size_t i : picked) {
                std::string text = slides[i].second.all_text();
                // The text is counted before it is moved into members; afterwards its size would
                // be lost.
                used += text.size();
                if (!text.empty()) members.push_back({std::move(text), slides[i].first, slides[i].second.title});
            }
            // Past the budget the method stops with the records made so far; the section that
            // crossed it adds neither heading nor body.
            if (used > text_budget) return;
            if (members.empty()) continue;
            // Range and count cover the slides with text: a section of slides 4 to 6 whose slide 4
            // is empty gets range 5 to 6 and count 2.
            heading(s.name, s.name, members.front().number, members.back().number, members.size());
            flush_section_body(s.name, members);
        }
    }

    // Walks the deck once, holding slides in pending until a divider or the end of the deck closes
    // their section.
    void from_divider_heuristic(const NumberedSlides& slides) {
        std::vector<SectionSlide> pending;
        std::optional<std::string> current;
        auto flush = [&] {
            if (current) {
                // Slides before the first divider have no current heading. They take the title of
                // the first of them, or "Introduction" if it has none, and get a body without a
                // heading record.
                flush_section_body(*current, pending);
            } else if (!pending.empty()) {
                flush_section_body(pending.front().title.value_or("Introduction"), pending);
            }
            pending.clear();
        };
        for (const auto& [number, slide] : slides) {
            if (is_divider(slide)) {
                // The flush must come before current changes and before the new heading is added;
                // otherwise the waiting slides would be filed under the new divider's title and
                // after its record.
                flush();
                current = *slide.title;
                // The divider's own record keeps its notes.
                heading(slide.all_text(), *slide.title, number, number, 0);
                continue;
            }
            std::string text = slide.all_text();
            if (!text.empty()) pending.push_back({std::move(text), number, slide.title});
        }
        flush();
    }

    // Starts again from an empty list, so the divider headings are not repeated beside the slide
    // records. A long slide gives several records, each classified from its own piece.
    void per_slide_fallback(const NumberedSlides& slides) {
        records.clear();
        for (const auto& [number, slide] : slides) {
            std::string text = slide.all_text();
            if (text.empty()) continue;
            for (std::string& piece : text_split::split_large_text(text, limits::SECTION_MAX_BYTES)) {
                const RecordKind kind = classify_chunk(piece);
                Meta meta = std::move(Meta::object(4)
                                          .add(MetaKey::section_heading, slide.title ? MetaValue(*slide.title) : MetaValue())
                                          .add(MetaKey::slide_range, range(number, number))
                                          .add(MetaKey::slide_count, uint64_t{1})
                                          .add(MetaKey::document_metadata, pptx_document_metadata(total_)));
                records.push_back({std::move(piece), std::move(meta), kind});
            }
        }
    }

    RecordList records;

private:
    uint64_t total_;
};

}  // namespace

Result<RecordList> build_section_chunks(ByteView bytes) {
    auto pkg = open_pptx(bytes);
    if (!pkg) return std::move(pkg).error();
    const SlideList names = collect_slide_names(pkg->archive);
    if (names.empty()) return ChunkError{"No slides found in PPTX archive"};
    auto slides = read_all_slides(*pkg, names);
    if (!slides) return std::move(slides).error();
    auto sections = parse_presentation_sections(*pkg);

    Builder b(names.size());
    if (sections && !sections->empty()) {
        const uint64_t per = limits::PPTX_SECTION_TEXT_PER_INPUT_BYTE;
        // The division tests for overflow before multiplying, so a huge input gets the largest
        // budget instead of a wrapped, tiny one.
        const uint64_t scaled = bytes.size() > UINT64_MAX / per ? UINT64_MAX : uint64_t{bytes.size()} * per;
        b.from_named_sections(*slides, *sections, std::max(limits::PPTX_SECTION_TEXT_FLOOR_BYTES, scaled));
        // This route returns even when it made no records, and slides that no section lists are
        // left out.
        return std::move(b.records);
    }
    b.from_divider_heuristic(*slides);
    // Divider headings are the only Heading records at this point, so any other kind shows that
    // some section had a body.
    bool has_body = false;
    for (const ChunkRecordInput& r : b.records)
        if (r.kind != RecordKind::Heading) has_body = true;
    if (!has_body) b.per_slide_fallback(*slides);
    return std::move(b.records);
}

}  // namespace brevora::pptx::section
