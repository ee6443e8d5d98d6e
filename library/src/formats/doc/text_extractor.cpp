#include "formats/doc/text_extractor.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "formats/doc/tables.h"
#include "platform/unicode.h"

namespace brevora::doc {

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
std::string clean_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool gap = false;
    auto visible_ascii = [&](size_t k) {
        const unsigned char b = static_cast<unsigned char>(s[k]);
        return b > 0x20 && b < 0x80;
    };
    for (size_t i = 0; i < s.size();) {
        if (visible_ascii(i)) {
            // A word of plain ASCII is copied whole.
            size_t j = i + 1;
            while (j < s.size() && visible_ascii(j)) ++j;
            if (gap && !out.empty()) out += ' ';
            gap = false;
            out.append(s.data() + i, j - i);
            i = j;
            continue;
        }
        if (s[i] == ' ') {
            gap = true;
            ++i;
            continue;
        }
        char32_t c = unicode::next_cp(s, i);
        if (c == 0x07 || c == 0x0C || unicode::is_white_space(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        unicode::append_utf8(out, c);
    }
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

std::vector<IndexedDocParagraph> extract_paragraphs_indexed(const ReconstructedText& story, const UnitProps& props,
                                                            const std::vector<StyleKind>& styles) {
    const bool has_pages = has_page_breaks(story.text);
    size_t page = 0;
    auto page_of = [&]() { return has_pages ? std::optional<size_t>(page) : std::nullopt; };
    std::vector<IndexedDocParagraph> out;

    for (Units units(story.text); !units.done();) {
        const size_t i = units.index();
        Unit unit = units.peek();
        // Each page break at a unit's start ends a page; what follows it in the unit is read as
        // the unit's text on the new page.
        while (!unit.text.empty() && unit.text[0] == '\f') {
            DocParagraph br = DocParagraph::page_break();
            br.page = page_of();
            out.emplace_back(i, std::move(br));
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
            out.emplace_back(i, std::move(p));
            continue;
        }
        units.advance();
        std::string text = clean_text(unit.text);
        DocParagraph p;
        if (!prop) {
            p = DocParagraph::normal(std::move(text));
        } else {
            const StyleKind* style = prop->istd < styles.size() ? &styles[prop->istd] : nullptr;
            if ((style && style->tag == StyleKind::Tag::List) || prop->ilfo != 0) {
                p = DocParagraph::list_item(std::move(text), prop->ilvl);
            } else if (style && style->tag == StyleKind::Tag::Heading) {
                p = DocParagraph::heading(std::move(text), style->level);
            } else {
                p = DocParagraph::normal(std::move(text));
            }
        }
        if (p.kind.is(ParagraphKind::Tag::Normal)) {
            if (p.text.empty()) continue;
            if (looks_like_heading(p.text)) p = DocParagraph::heading(std::move(p.text), 2);
        }
        p.page = page_of();
        out.emplace_back(i, std::move(p));
    }
    return out;
}

std::vector<DocParagraph> extract_paragraphs(const ReconstructedText& text, const UnitProps& props,
                                             const std::vector<StyleKind>& styles) {
    std::vector<DocParagraph> out;
    for (auto& [index, p] : extract_paragraphs_indexed(text, props, styles)) out.push_back(std::move(p));
    return out;
}

}  // namespace brevora::doc
