#include "formats/doc/text_extractor.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/doc/tables.h"
#include "codecs/unicode.h"

namespace brevora::doc {

using modes::office97::DocParagraph;
using modes::office97::IndexedDocParagraph;
using modes::office97::ParagraphKind;

namespace {

struct Unit {
    std::string_view text;
    bool cell_end = false;  // ended by a cell mark
};

// Walks the units of a story text as views, one at a time: split at U+0007 and U+000D, the marks
// belonging to neither side; the text after the last mark is a last unit.
class Units {
public:
    explicit Units(std::string_view text) : text_(text) { find_end(); }
    bool done() const { return pos_ > text_.size(); }
    size_t index() const { return index_; }
    Unit peek() const {
        return {text_.substr(pos_, end_ - pos_), end_ < text_.size() && text_[end_] == '\a'};
    }
    void advance() {
        pos_ = end_ + 1;
        ++index_;
        if (!done()) find_end();
    }

private:
    void find_end() {
        // The next of each mark is remembered until passed, so each is searched for once over
        // the whole text however the two interleave.
        if (next_cr_ == std::string_view::npos || next_cr_ < pos_) next_cr_ = find(text_, '\r', pos_);
        if (next_bell_ == std::string_view::npos || next_bell_ < pos_) next_bell_ = find(text_, '\a', pos_);
        end_ = std::min(next_cr_, next_bell_);
    }
    static size_t find(std::string_view s, char c, size_t from) {
        const size_t at = s.find(c, from);
        return at == std::string_view::npos ? s.size() : at;
    }
    std::string_view text_;
    size_t pos_ = 0;
    size_t end_ = 0;  // the mark that ends the current unit, or the text's end
    size_t index_ = 0;
    // At or after pos_, the text's end when none is left; npos before the first search.
    size_t next_cr_ = std::string_view::npos, next_bell_ = std::string_view::npos;
};

// Whether some unit starts with a page break.
bool has_page_breaks(std::string_view text) {
    for (size_t at = text.find('\f'); at != std::string_view::npos; at = text.find('\f', at + 1))
        if (at == 0 || text[at - 1] == '\r' || text[at - 1] == '\a') return true;
    return false;
}

// Cell and page marks become spaces, every run of white space one space, and the ends trimmed.
// Written through a pointer into room for the whole unit, which the text outgrows only where a
// byte that is not UTF-8 becomes the three bytes of U+FFFD.
std::string clean_text(std::string_view s) {
    auto visible = [](unsigned char b) { return b - 0x21u < 0x5Fu; };
    std::string out(s.size(), '\0');
    char* o = out.data();
    bool gap = false;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (visible(b)) {
            // Words of plain ASCII (0x7F included) and the single spaces between them are copied
            // as one run: such a space is the one space its gap becomes.
            if (gap && o != out.data()) *o++ = ' ';
            gap = false;
            size_t j = i + 1;
            if constexpr (std::endian::native == std::endian::little) {
                // Eight bytes at a time while they are plain ASCII or spaces, no two spaces in a
                // row and the last not a space; s[j - 1] is always visible here.
                for (uint64_t w; j + 8 <= s.size(); j += 8) {
                    std::memcpy(&w, s.data() + j, 8);
                    constexpr uint64_t BIT = 0x8080808080808080ULL, ONE = 0x0101010101010101ULL;
                    if ((w & BIT) || ((w + 0x6060606060606060ULL) & ~(w + ONE) & BIT) != BIT) break;
                    // Flags every space (and at worst a byte above one, which only ends the run early).
                    const uint64_t x = w ^ 0x2020202020202020ULL, spaces = (x - ONE) & ~x & BIT;
                    if ((spaces & (spaces >> 8)) || (spaces >> 63)) break;
                }
            }
            while (j < s.size()) {
                if (visible(static_cast<unsigned char>(s[j]))) ++j;
                else if (s[j] == ' ' && j + 1 < s.size() && visible(static_cast<unsigned char>(s[j + 1]))) j += 2;
                else break;
            }
            std::memcpy(o, s.data() + i, j - i);
            o += j - i;
            i = j;
            continue;
        }
        if (b == ' ') {
            gap = true;
            ++i;
            continue;
        }
        const char32_t c = unicode::next_cp(s, i);
        if (c == 0x07 || c == 0x0C || unicode::is_white_space(c)) {
            gap = true;
            continue;
        }
        char one[5];  // the character encoded again, after the space of a gap
        size_t n = 0;
        if (gap && o != out.data()) one[n++] = ' ';
        gap = false;
        n += unicode::encode_utf8(one + n, c);
        // Room stays at least what is left to read: a plain byte writes at most one.
        const size_t used = static_cast<size_t>(o - out.data()), need = n + (s.size() - i);
        if (out.size() - used < need) {
            out.resize(used + need);
            o = out.data() + used;
        }
        std::memcpy(o, one, n);
        o += n;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

}  // namespace

bool looks_like_heading(std::string_view text) {
    // At least two characters: counting stops at the second.
    size_t chars = 0;
    for (unsigned char b : text)
        if ((b & 0xC0) != 0x80 && ++chars == 2) break;
    if (chars < 2) return false;
    size_t end = text.size();
    const char32_t last = unicode::prev_cp(text, end);
    if (last == U'.' || last == U'!' || last == U'?') return false;
    size_t words = 0;
    bool any_alpha = false, all_alpha_upper = true, all_words_capital = true, word_start = true;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = unicode::next_cp(text, i);
        if (unicode::is_white_space(c)) {
            word_start = true;
            continue;
        }
        if (word_start) {
            ++words;
            if (words > 10) return false;
            if (!unicode::is_uppercase(c)) all_words_capital = false;
            word_start = false;
        }
        if (unicode::is_alphabetic(c)) {
            any_alpha = true;
            if (!unicode::is_uppercase(c)) all_alpha_upper = false;
        }
    }
    return words >= 1 && any_alpha && (all_words_capital || all_alpha_upper);
}

namespace {

// Calls `emit(unit index, paragraph, reads like a heading)` for each paragraph of the story in
// order; the flag is set on body text of the Normal style (or of none) that `looks_like_heading`.
template <typename Emit>
void each_paragraph(const ReconstructedText& story, const UnitProps& unit_props, const std::vector<StyleKind>& styles,
                    Emit emit) {
    UnitProps::Cursor props(unit_props);  // units are visited in order
    const bool has_pages = has_page_breaks(story.text);
    size_t page = 0;
    auto page_of = [&]() { return has_pages ? std::optional<size_t>(page) : std::nullopt; };

    for (Units units(story.text); !units.done();) {
        const size_t i = units.index();
        Unit unit = units.peek();
        // Each page break at a unit's start ends a page; what follows it in the unit is read as
        // the unit's text on the new page.
        while (!unit.text.empty() && unit.text[0] == '\f') {
            DocParagraph br = DocParagraph::page_break();
            br.page = page_of();
            emit(i, std::move(br), false);
            ++page;
            unit.text.remove_prefix(1);
        }
        const ParagraphProp* prop = props[i];
        if (unit.cell_end || (prop && prop->in_table)) {
            std::vector<std::pair<std::string_view, CellMark>> pairs;
            bool any_row_end = false;
            for (bool first = true; !units.done(); first = false) {
                const Unit u = first ? unit : units.peek();
                const ParagraphProp* p = props[units.index()];
                if (u.cell_end) {
                    const CellMark mark = p && p->ttp ? CellMark::RowEnd : CellMark::CellEnd;
                    any_row_end = any_row_end || mark == CellMark::RowEnd;
                    pairs.emplace_back(u.text, mark);
                } else if (p && p->in_table) {
                    pairs.emplace_back(u.text, CellMark::InCell);
                } else {
                    break;
                }
                units.advance();
            }
            if (!any_row_end)
                for (auto& [t, mark] : pairs)
                    if (mark == CellMark::CellEnd && unicode::trim(t).empty()) mark = CellMark::RowEnd;
            DocTable table = DocTable::from_units(pairs);
            if (table.rows.empty() || table.all_empty()) continue;
            auto [markdown, shape] = table.to_markdown();
            DocParagraph p = DocParagraph::table_of(std::move(markdown), shape);
            p.page = page_of();
            emit(i, std::move(p), false);
            continue;
        }
        units.advance();
        // An empty unit of no style is an empty body paragraph, which is dropped below: a story of
        // millions of paragraph marks is passed over without making them.
        if (!prop && unit.text.empty()) continue;
        std::string text = clean_text(unit.text);
        DocParagraph p;
        bool plain = true;  // body text of the Normal style, or of no style at all
        if (!prop) {
            p = DocParagraph::normal(std::move(text));
        } else {
            const StyleKind* style = prop->istd < styles.size() ? &styles[prop->istd] : nullptr;
            // A numbered heading is a heading style with a list reference: the style says what
            // the paragraph is, the list only numbers it.
            if (style && style->tag == StyleKind::Tag::Heading) {
                p = DocParagraph::heading(std::move(text), style->level);
            } else if ((style && style->tag == StyleKind::Tag::List) || prop->ilfo != 0) {
                p = DocParagraph::list_item(std::move(text), prop->ilvl);
            } else {
                p = DocParagraph::normal(std::move(text));
                plain = style && style->tag == StyleKind::Tag::Normal;
            }
        }
        if (p.kind.is(ParagraphKind::Tag::Normal) && p.text.empty()) continue;
        p.page = page_of();
        const bool heading_like = plain && p.kind.is(ParagraphKind::Tag::Normal) && looks_like_heading(p.text);
        emit(i, std::move(p), heading_like);
    }
}

// Body text that reads like a heading becomes one only where it heads something: the next
// paragraph (page breaks passed over) is a list item or body text that does not itself read like a
// heading. Short labels in a row, before a table or at the end stay body text.
void promote_guessed_headings(std::vector<IndexedDocParagraph>& ps, const std::vector<char>& reads) {
    using Tag = ParagraphKind::Tag;
    for (size_t k = 0; k < ps.size(); ++k) {
        if (!reads[k]) continue;
        size_t next = k + 1;
        while (next < ps.size() && ps[next].second.kind.is(Tag::PageBreak)) ++next;
        if (next == ps.size()) continue;
        const DocParagraph& after = ps[next].second;
        if (after.kind.is(Tag::ListItem) || (after.kind.is(Tag::Normal) && !looks_like_heading(after.text))) {
            DocParagraph& p = ps[k].second;
            const auto page = p.page;
            p = DocParagraph::heading(std::move(p.text), 2);
            p.page = page;
        }
    }
}

// Room for the paragraphs of a story: one a unit, but no more than a paragraph of text and mark
// per 32 bytes, so that a story of empty units reserves little.
size_t expected_paragraphs(const ReconstructedText& story) {
    return std::min(story.paragraph_starts.size(), story.text.size() / 32 + 1);
}

}  // namespace

std::vector<IndexedDocParagraph> extract_paragraphs_indexed(const ReconstructedText& story, const UnitProps& props,
                                                            const std::vector<StyleKind>& styles) {
    std::vector<IndexedDocParagraph> out;
    out.reserve(expected_paragraphs(story));
    std::vector<char> reads;
    reads.reserve(out.capacity());
    each_paragraph(story, props, styles, [&](size_t i, DocParagraph&& p, bool heading_like) {
        out.emplace_back(i, std::move(p));
        reads.push_back(heading_like);
    });
    promote_guessed_headings(out, reads);
    return out;
}

std::vector<DocParagraph> extract_paragraphs(const ReconstructedText& story, const UnitProps& props,
                                             const std::vector<StyleKind>& styles) {
    auto indexed = extract_paragraphs_indexed(story, props, styles);
    std::vector<DocParagraph> out;
    out.reserve(indexed.size());
    for (auto& [i, p] : indexed) out.push_back(std::move(p));
    return out;
}

}  // namespace brevora::doc
