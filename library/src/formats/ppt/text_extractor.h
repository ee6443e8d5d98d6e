// PowerPoint slide text: the record stream turned into the shared paragraph list, slide by slide.
//
// Two sources: the slide list (SlideListWithText of instance 0) holds each slide's placeholder
// text with TextHeaderAtoms saying title or body; the Slide containers hold the text of every text
// box in their drawings. The slide list is primary and the drawing text is merged into it for free
// text boxes; a deck with no slide-list text is read from the drawings alone. In a resolved deck a
// slide's notes page follows the slide's text as one paragraph opening with "[Notes]", as .pptx
// slides carry theirs; a deck read without its edit history, whose slides hold no text, reads each
// slide's notes page as a slide.
//
// Slides keep their numbers: every slide-list entry that opens a slide counts, with or without
// text. In a resolved deck only entries that resolve to a Slide record open one (so slide k of the
// list and the k-th Slide record are the same slide); in an unresolved deck every entry does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/core_limits.h"
#include "modes/office97/paragraph.h"
#include "formats/ppt/persist.h"

namespace brevora::ppt::text_extractor {

using modes::office97::DocParagraph;
using SlideParagraphs = std::vector<DocParagraph>;

struct Run {
    std::string text;
    std::optional<uint32_t> text_type;  // from the preceding TextHeaderAtom; 0 and 6 are titles
};

// The deck's paragraphs: each slide with text, `page` its 0-based number, followed by a
// PageBreak; no PageBreak at the end. Never fails.
std::vector<DocParagraph> extract_paragraphs_live(std::string_view stream,
                                                  const std::optional<PersistResolution>& resolution);

// The deck's slides in order, empty ones included. A deck's text stops at `text_cap` bytes: the
// slide that would pass it and every later one come out empty.
std::vector<SlideParagraphs> extract_slides_live(std::string_view stream,
                                                 const std::optional<PersistResolution>& resolution,
                                                 size_t text_cap = limits::PPT_TEXT_MAX_BYTES);

// Appends one slide per slide-list entry that opens a slide (all entries when `opening_atoms` is
// null, else those whose header offset it holds) of every slide list of instance 0 in the range.
// Text before a list's first opening entry belongs to the first slide; a list without one adds a
// slide only when its text gives paragraphs.
void collect_slwt_slides_at(std::string_view stream, size_t start, size_t end, std::vector<SlideParagraphs>& slides,
                            size_t depth, const std::unordered_set<size_t>* opening_atoms = nullptr);
// The decoded text of every text atom of the range, in stream order.
void collect_text_strings_at(std::string_view stream, size_t start, size_t end, std::vector<std::string>& strings,
                             size_t depth);
// One string list per Slide container of the range (Notes and masters skipped).
void collect_escher_slides_at(std::string_view stream, size_t start, size_t end,
                              std::vector<std::vector<std::string>>& slides, size_t depth);

SlideParagraphs build_slide_from_runs(const std::vector<Run>& runs);
SlideParagraphs build_slide_paragraphs(const std::vector<std::string>& strings);
// Appends the pieces of `strings` not already on the slide (compared by `norm`) as Normal text.
void merge_freeform(SlideParagraphs& slide, const std::vector<std::string>& strings);

// Pieces of a text atom: split at carriage returns, soft breaks as spaces, other controls but tab
// and line feed dropped, trimmed, empty pieces dropped.
std::vector<std::string> split_runs(std::string_view text);
bool is_noise_paragraph(std::string_view text);
// Words joined by one space, ASCII letters lower-cased.
std::string norm(std::string_view text);
// TextBytesAtom: UTF-8, UTF-16LE or UTF-16BE after a byte-order mark, else Windows-1252.
std::string decode_ansi(std::string_view bytes);
// TextCharsAtom: UTF-16LE, a trailing odd byte ignored, unpaired surrogates as U+FFFD.
std::string decode_utf16le(std::string_view bytes);

}  // namespace brevora::ppt::text_extractor
