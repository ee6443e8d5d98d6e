/*
 * Turns the record stream into paragraphs grouped by slide. Text comes from two places, the slide
 * list and the Slide records' own drawings; read_slides gathers both, merges them by slide index
 * and adds notes pages. With a resolved edit history only the records it names are read, and
 * without one the whole stream is scanned. If the resolved reading finds no text,
 * extract_slides_live repeats it as a scan. Slides are kept by position even when empty, because
 * the index becomes the page number in extract_paragraphs_live.
 */
#include "formats/ppt/text_extractor.h"

#include "base/ascii.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace brevora::ppt::text_extractor {

namespace {

bool is_text_atom(uint16_t type) { return type == rt::TEXT_CHARS_ATOM || type == rt::TEXT_BYTES_ATOM; }

// Expects a text atom: any type other than TEXT_CHARS_ATOM is decoded as single-byte text.
std::string decode_atom(std::string_view stream, const RecordHeader& h) {
    std::string_view body = stream.substr(h.body_start, h.body_end - h.body_start);
    return h.record_type == rt::TEXT_CHARS_ATOM ? decode_utf16le(body) : decode_ansi(body);
}

bool is_title(const Run& run) { return run.text_type && (*run.text_type == 0 || *run.text_type == 6); }

// 1 to 12 words, no closing sentence mark, at least one letter: a line that reads as a title.
bool looks_like_heading(std::string_view piece) {
    size_t words = 0;
    bool in_word = false, alphabetic = false;
    for (size_t i = 0; i < piece.size();) {
        const char32_t c = unicode::next_cp(piece, i);
        const bool space = unicode::is_white_space(c);
        // A word is counted where a non-space follows a space or the start, so runs of spaces add
        // nothing: "Q3  results" counts 2.
        if (!space && !in_word) ++words;
        in_word = !space;
        alphabetic = alphabetic || unicode::is_alphabetic(c);
    }
    // Looking at the last byte is enough, since an ASCII mark never occurs inside a multi-byte
    // UTF-8 character.
    const char last = piece.empty() ? '\0' : piece.back();
    return words >= 1 && words <= 12 && last != '.' && last != '!' && last != '?' && alphabetic;
}

size_t text_bytes(const SlideParagraphs& slide) {
    size_t n = 0;
    for (const auto& p : slide) n += p.text.size();
    return n;
}

bool has_text(const std::vector<SlideParagraphs>& slides) {
    for (const auto& s : slides)
        if (!s.empty()) return true;
    return false;
}

// Splits one slide list into slides. Each accepted SLIDE_PERSIST_ATOM closes the slide before it
// and opens the next, and the text atoms that follow belong to the open slide. Two such atoms with
// text only after the second give two slides, the first one empty, which keeps later indexes
// right.
void read_slide_list(std::string_view stream, const RecordHeader& list, std::vector<SlideParagraphs>& slides,
                     const std::unordered_set<size_t>* opening_atoms) {
    std::vector<Run> runs;
    std::optional<uint32_t> text_type;
    bool begun = false;
    records::for_each(stream, list.body_start, list.body_end, [&](const RecordHeader& h) {
        if (h.record_type == rt::SLIDE_PERSIST_ATOM) {
            // The set holds offsets of record headers, hence the step back over the 8-byte header.
            // An atom outside the set opens no slide, so text after it joins the slide already
            // open.
            if (opening_atoms && !opening_atoms->count(h.body_start - 8)) return;
            // A text type must not carry over from the previous slide's last header.
            text_type.reset();
            // Text met before the first opening atom is not pushed or cleared here, so it becomes
            // part of the first slide.
            if (begun) {
                slides.push_back(build_slide_from_runs(runs));
                runs.clear();
            }
            begun = true;
        } else if (h.record_type == rt::TEXT_HEADER_ATOM) {
            // The type applies to the text atoms that follow, until another header or an opening
            // atom replaces it; a body under 4 bytes leaves them untyped.
            text_type = h.body_end - h.body_start >= 4 ? records::read_u32(stream, h.body_start) : std::nullopt;
        } else if (is_text_atom(h.record_type)) {
            runs.push_back(Run{decode_atom(stream, h), text_type});
        }
    });
    // No atom follows the last slide to close it, so it is closed here. A list with neither an
    // opening atom nor usable text adds no slide.
    SlideParagraphs last = build_slide_from_runs(runs);
    if (begun || !last.empty()) slides.push_back(std::move(last));
}

}  // namespace

std::string decode_utf16le(std::string_view bytes) {
    // Clearing the lowest bit of the length drops an odd trailing byte: 7 bytes are decoded as 6.
    return encoding::decode_utf16(bytes.substr(0, bytes.size() & ~size_t{1}), false);
}

// A byte order mark, when present, overrides the single-byte reading and is cut off before
// decoding; without one the bytes are read as Windows-1252.
std::string decode_ansi(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return encoding::decode_utf8_lossy(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return encoding::decode_utf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return encoding::decode_utf16(bytes.substr(2), true);
    return encoding::decode(bytes, encoding::WINDOWS_1252);
}

// Cuts text at carriage returns into trimmed, non-empty pieces. A vertical tab becomes a space so
// the words around it stay apart; other control characters are dropped, except tab and line feed.
// "A\r\rB\x0B" "C" gives "A" and "B C".
std::vector<std::string> split_runs(std::string_view text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos) cr = text.size();
        std::string piece;
        std::string_view part = text.substr(start, cr - start);
        for (size_t i = 0; i < part.size();) {
            const size_t at = i;
            const char32_t c = unicode::next_cp(part, i);
            if (c == 0x0B) piece += ' ';
            else if ((c <= 0x1F && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F)) continue;
            else piece.append(part.substr(at, i - at));
        }
        std::string_view trimmed = unicode::trim(piece);
        if (!trimmed.empty()) pieces.emplace_back(trimmed);
        // When no return is left, `cr` is the text's size, so this moves `start` past the loop's
        // limit and ends it.
        start = cr + 1;
    }
    return pieces;
}

bool is_noise_paragraph(std::string_view text) {
    std::string_view t = unicode::trim(text);
    if (t.empty()) return true;
    // 13 bytes are enough for the longer of the two prompts. The cut may split a multi-byte
    // character, which does no harm because the copy serves only the prefix test.
    std::string lower(t.substr(0, 13));
    ascii_lower_in_place(lower);
    if (lower.starts_with("click to edit") || lower.starts_with("click to add")) return true;
    bool alnum = false, digits_only = true;
    for (size_t i = 0; i < t.size();) {
        const char32_t c = unicode::next_cp(t, i);
        alnum = alnum || unicode::is_alphanumeric(c);
        digits_only = digits_only && c >= '0' && c <= '9';
    }
    // Drops text without a letter or digit, and bare numbers of up to three digits: "12" goes,
    // "2024" and "Q3" stay.
    return !alnum || (t.size() <= 3 && digits_only);
}

// Builds the comparison key for merge_freeform: whitespace runs shrink to one space, the ends are
// trimmed and ASCII letters are lowered, so " Total\n Cost " becomes "total cost". Letters outside
// ASCII keep their case.
std::string norm(std::string_view text) {
    std::string out;
    bool pending_space = false;
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t c = unicode::next_cp(text, i);
        if (unicode::is_white_space(c)) {
            // The space is written only once another character follows, so none is left at either
            // end.
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else out.append(text.substr(at, i - at));
    }
    return out;
}

// Assigns each piece a paragraph kind. A title run gives a heading and then normal text, and
// another run with two or more pieces gives list items. A lone piece is tested as a heading only
// while the slide is still empty.
SlideParagraphs build_slide_from_runs(const std::vector<Run>& runs) {
    SlideParagraphs slide;
    bool heading_seen = false;
    for (const Run& run : runs) {
        std::vector<std::string> pieces;
        for (auto& piece : split_runs(run.text))
            if (!is_noise_paragraph(piece)) pieces.push_back(std::move(piece));
        const bool title = is_title(run);
        // Noise is removed before this count, so "Agenda\r12" leaves one piece and is no list.
        const bool list = !title && pieces.size() >= 2;
        for (size_t i = 0; i < pieces.size(); ++i) {
            std::string& piece = pieces[i];
            if (title && i == 0) {
                slide.push_back(DocParagraph::heading(std::move(piece), 2));
                heading_seen = true;
            } else if (list) {
                slide.push_back(DocParagraph::list_item(std::move(piece), std::nullopt));
            } else if (heading_seen || !slide.empty()) {
                slide.push_back(DocParagraph::normal(std::move(piece)));
            } else if (looks_like_heading(piece)) {
                slide.push_back(DocParagraph::heading(std::move(piece), 2));
                heading_seen = true;
            } else {
                slide.push_back(DocParagraph::normal(std::move(piece)));
            }
        }
    }
    return slide;
}

SlideParagraphs build_slide_paragraphs(const std::vector<std::string>& strings) {
    std::vector<Run> runs;
    runs.reserve(strings.size());
    for (const auto& s : strings) runs.push_back(Run{s, std::nullopt});
    return build_slide_from_runs(runs);
}

// Appends drawing text the slide does not already hold, compared by norm. With "Total Cost" on the
// slide, the string "total  cost\rDraft" adds only "Draft". New keys enter the same set, so
// repeats among the strings are dropped too.
void merge_freeform(SlideParagraphs& slide, const std::vector<std::string>& strings) {
    std::unordered_set<std::string> seen;
    for (const auto& p : slide) seen.insert(norm(p.text));
    for (const auto& s : strings) {
        for (auto& piece : split_runs(s)) {
            if (is_noise_paragraph(piece)) continue;
            std::string key = norm(piece);
            if (key.empty() || !seen.insert(std::move(key)).second) continue;
            slide.push_back(DocParagraph::normal(std::move(piece)));
        }
    }
}

void collect_slwt_slides_at(std::string_view stream, size_t start, size_t end, std::vector<SlideParagraphs>& slides,
                            size_t depth, const std::unordered_set<size_t>* opening_atoms) {
    records::for_each(stream, start, end, [&](const RecordHeader& h) {
        if (h.record_type == rt::SLIDE_LIST_WITH_TEXT) {
            // Lists of any other instance are passed over whole and are not searched as containers
            // either.
            if (h.instance == 0) read_slide_list(stream, h, slides, opening_atoms);
        } else if (h.is_container() && depth < records::MAX_DEPTH) {
            collect_slwt_slides_at(stream, h.body_start, h.body_end, slides, depth + 1, opening_atoms);
        }
    });
}

void collect_text_strings_at(std::string_view stream, size_t start, size_t end, std::vector<std::string>& strings,
                             size_t depth) {
    records::for_each(stream, start, end, [&](const RecordHeader& h) {
        if (is_text_atom(h.record_type)) strings.push_back(decode_atom(stream, h));
        else if (h.is_container() && depth < records::MAX_DEPTH)
            collect_text_strings_at(stream, h.body_start, h.body_end, strings, depth + 1);
    });
}

void collect_escher_slides_at(std::string_view stream, size_t start, size_t end,
                              std::vector<std::vector<std::string>>& slides, size_t depth) {
    records::for_each(stream, start, end, [&](const RecordHeader& h) {
        if (h.record_type == rt::SLIDE) {
            // An entry is added even for a Slide record without text, because read_slides compares
            // the number of entries with the slide list's count.
            slides.emplace_back();
            collect_text_strings_at(stream, h.body_start, h.body_end, slides.back(), 0);
        } else if (h.record_type == rt::NOTES || h.record_type == rt::MAIN_MASTER) {
            return;
        } else if (h.is_container() && depth < records::MAX_DEPTH) {
            collect_escher_slides_at(stream, h.body_start, h.body_end, slides, depth + 1);
        }
    });
}

namespace {

// The text of a notes page as one paragraph opening with "[Notes]", the mark the .pptx reader puts
// before a slide's notes; none when the page holds only noise (a slide-number field, blanks).
std::optional<DocParagraph> notes_paragraph(std::string_view stream, const RecordHeader& notes) {
    std::vector<std::string> strings;
    collect_text_strings_at(stream, notes.body_start, notes.body_end, strings, 0);
    std::string text;
    for (const auto& s : strings)
        for (const auto& piece : split_runs(s)) {
            if (is_noise_paragraph(piece)) continue;
            text += text.empty() ? "[Notes]\n" : "\n";
            text += piece;
        }
    if (text.empty()) return std::nullopt;
    return DocParagraph::normal(std::move(text));
}

// Each resolved slide's notes page after the slide's own text. A Notes record named again is read
// once.
void add_notes(std::string_view stream, const PersistResolution& resolution, std::vector<SlideParagraphs>& slides) {
    // An offset named by several slides puts its notes on the first of them only.
    std::unordered_set<size_t> read;
    for (size_t k = 0; k < slides.size() && k < resolution.notes_offsets.size(); ++k) {
        const std::optional<size_t>& at = resolution.notes_offsets[k];
        if (!at || !read.insert(*at).second) continue;
        auto h = persist::header_at(stream, *at, rt::NOTES);
        if (!h) continue;
        if (auto p = notes_paragraph(stream, *h)) slides[k].push_back(std::move(*p));
    }
}

// A slide's notes page in a stream read without its edit history: a Notes record whose NotesAtom
// (its first record) names a slide id, which lies below the masters' ids; a notes master names none.
bool is_slide_notes(std::string_view stream, const RecordHeader& notes) {
    constexpr uint32_t FIRST_SLIDE_ID = 0x100, FIRST_MASTER_ID = 0x80000000;
    auto atom = records::parse_header(stream, notes.body_start, notes.body_end);
    if (!atom || atom->record_type != rt::NOTES_ATOM || atom->body_end - atom->body_start < 4) return false;
    // The length test above guarantees that the four bytes are there, so the value can be taken
    // directly.
    const uint32_t slide = *records::read_u32(stream, atom->body_start);
    return slide >= FIRST_SLIDE_ID && slide < FIRST_MASTER_ID;
}

// Without an edit history nothing names a slide's notes page. When the slides hold no text, each
// slide's notes page in the stream becomes a slide of its own, in stream order, rather than the
// deck reading as empty.
void collect_notes_pages_at(std::string_view stream, size_t start, size_t end, std::vector<SlideParagraphs>& pages,
                            size_t depth) {
    records::for_each(stream, start, end, [&](const RecordHeader& h) {
        if (h.record_type == rt::NOTES) {
            if (!is_slide_notes(stream, h)) return;
            // The page is added before its text is known, so a blank notes page still holds its
            // place in the numbering.
            pages.emplace_back();
            if (auto p = notes_paragraph(stream, h)) pages.back().push_back(std::move(*p));
        } else if (h.record_type == rt::SLIDE || h.record_type == rt::MAIN_MASTER) {
            return;
        } else if (h.is_container() && depth < records::MAX_DEPTH) {
            collect_notes_pages_at(stream, h.body_start, h.body_end, pages, depth + 1);
        }
    });
}

std::vector<SlideParagraphs> read_slides(std::string_view stream, const std::optional<PersistResolution>& resolution) {
    std::vector<SlideParagraphs> slides;
    std::vector<std::vector<std::string>> drawings;
    if (resolution) {
        const auto [body_start, body_end] = resolution->document_body;
        // Only the resolved document body is searched, and only the atoms the history names may
        // open a slide.
        collect_slwt_slides_at(stream, body_start, body_end, slides, 0, &resolution->slide_atoms);
        // Each Slide record is read once: an offset named again gives an empty slide.
        std::unordered_set<size_t> read;
        for (size_t offset : resolution->slide_offsets) {
            // One entry per offset, added before any check that can skip it, keeps drawing k in
            // step with slide k and with notes_offsets[k].
            drawings.emplace_back();
            if (!read.insert(offset).second) continue;
            if (auto h = persist::header_at(stream, offset, rt::SLIDE))
                collect_text_strings_at(stream, h->body_start, h->body_end, drawings.back(), 0);
        }
    } else {
        collect_slwt_slides_at(stream, 0, stream.size(), slides, 0);
        collect_escher_slides_at(stream, 0, stream.size(), drawings, 0);
    }

    if (has_text(slides)) {
        // A resolved deck pairs slide k with its own Slide record; without a resolution the
        // pairing is trusted only when the counts agree.
        if (resolution || slides.size() == drawings.size())
            for (size_t k = 0; k < slides.size() && k < drawings.size(); ++k) merge_freeform(slides[k], drawings[k]);
    } else {
        // The slide list gave no text, so its empty slides are replaced by one slide per drawing
        // entry.
        slides.clear();
        for (const auto& strings : drawings) slides.push_back(build_slide_paragraphs(strings));
    }
    if (resolution) {
        // Notes go in after the drawing text is merged, so they end the slide and take no part in
        // the duplicate check.
        add_notes(stream, *resolution, slides);
    } else if (!has_text(slides)) {
        std::vector<SlideParagraphs> pages;
        collect_notes_pages_at(stream, 0, stream.size(), pages, 0);
        if (has_text(pages)) slides = std::move(pages);
    }
    return slides;
}

}  // namespace

std::vector<SlideParagraphs> extract_slides_live(std::string_view stream,
                                                 const std::optional<PersistResolution>& resolution,
                                                 size_t text_cap) {
    std::vector<SlideParagraphs> slides = read_slides(stream, resolution);
    // An edit chain that places no text in a deck whose stream holds some (a persist directory
    // naming other records than the text's, a slide list that lost its entries) would read as an
    // empty deck: the stream is read as a deck without one instead, as other readers do.
    if (resolution && !has_text(slides)) slides = read_slides(stream, std::nullopt);

    size_t total = 0;
    for (auto& slide : slides) {
        const size_t n = text_bytes(slide);
        // Comparing `n` with the room left avoids overflow in a sum. The slide that breaks the
        // limit is emptied whole, and setting `total` above the limit empties the later ones too:
        // with a cap of 100, slides of 60, 50 and 10 bytes keep only the first.
        if (total > text_cap || n > text_cap - total) {
            total = text_cap + 1;
            slide.clear();
        } else {
            total += n;
        }
    }
    return slides;
}

// Flattens the slides into one list with a page break after each slide that has text, then strips
// breaks from the end. Empty slides add nothing but still use up an index: text on slides 0 and 2
// yields pages 0 and 2.
std::vector<DocParagraph> extract_paragraphs_live(std::string_view stream,
                                                  const std::optional<PersistResolution>& resolution) {
    std::vector<DocParagraph> out;
    auto slides = extract_slides_live(stream, resolution);
    for (size_t k = 0; k < slides.size(); ++k) {
        if (slides[k].empty()) continue;
        for (auto& p : slides[k]) {
            p.page = k;
            out.push_back(std::move(p));
        }
        DocParagraph brk = DocParagraph::page_break();
        // The break carries the index of the slide it closes, not of the one it leads to.
        brk.page = k;
        out.push_back(std::move(brk));
    }
    while (!out.empty() && out.back().kind.is(modes::office97::ParagraphKind::Tag::PageBreak)) out.pop_back();
    return out;
}

}  // namespace brevora::ppt::text_extractor
