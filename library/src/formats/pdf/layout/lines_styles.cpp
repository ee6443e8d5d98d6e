#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "codecs/unicode.h"
#include "formats/pdf/layout/lines.h"

namespace brevora::pdf::lines {

namespace {

// A combining mark: it belongs to the letter before it.
bool combining(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Whether a text ends in a blank that stands alone: its last bytes are ASCII, which no malformed
// sequence before them can have taken in as it is read from the start.
bool ends_in_lone_blank(const std::string& t) {
    const size_t n = t.size();
    for (size_t k = n - std::min<size_t>(n, 4); k < n; ++k)
        if (static_cast<unsigned char>(t[k]) >= 0x80) return false;
    return n > 0 && unicode::is_white_space(static_cast<unsigned char>(t.back()));
}

// Whether the style changes between spans only beside a blank, so that every word stands in one
// style already (most lines with a word in bold or italic, set with the spaces round it).
bool styles_part_at_blanks(const std::vector<Span>& spans) {
    const Span* before = nullptr;  // the last span with text
    for (const Span& sp : spans) {
        if (sp.text.empty()) continue;
        if (before && (sp.bold != before->bold || sp.italic != before->italic)) {
            size_t i = 0;
            if (!unicode::is_white_space(unicode::next_cp(sp.text, i)) && !ends_in_lone_blank(before->text)) return false;
        }
        before = &sp;
    }
    return true;
}

// The character classes the restyling below reads: a letter (a combining mark after one is one
// too) and a blank.
struct CharClass {
    bool letter, blank;
};

template <typename Each>
void for_each_char(const std::vector<Span>& spans, Each&& each) {
    bool after_letter = false;
    for (size_t k = 0; k < spans.size(); ++k) {
        const std::string& t = spans[k].text;
        for (size_t i = 0; i < t.size();) {
            const size_t at = i;
            const auto byte = static_cast<unsigned char>(t[i]);
            // ASCII, most of any line, is told without decoding: no combining mark among it.
            const char32_t c = byte < 0x80 ? (++i, char32_t{byte}) : unicode::next_cp(t, i);
            const bool letter = c < 0x80 ? ascii_is_alnum(static_cast<char>(c))
                                         : unicode::is_alphanumeric(c) || (combining(c) && after_letter);
            after_letter = letter;
            each(k, at, i - at, CharClass{letter, unicode::is_white_space(c)});
        }
    }
}

// Whether some word's letters, or what stands between them, are not all in the style most of its
// letters have: what the restyling below would change, told in one pass that keeps nothing.
bool any_word_restyled(const std::vector<Span>& spans) {
    // Of the word read: its letters and how many are bold and italic; of the characters between
    // its first letter and its last so far, how many are bold, italic or neither; of those after
    // its last letter, the same, which the next letter takes in.
    struct Counts {
        size_t all = 0, bold = 0, italic = 0;
        void add(const Span& s) { ++all, bold += s.bold, italic += s.italic; }
    };
    size_t letters = 0, bold = 0, italic = 0;
    Counts inner, pending;
    bool changed = false;
    auto end_word = [&] {
        if (letters > 0) {
            const bool b = 2 * bold > letters, it = 2 * italic > letters;
            // Every letter and inner character takes (b, it): a change where any holds another.
            const size_t n = letters + inner.all, nb = bold + inner.bold, ni = italic + inner.italic;
            changed = changed || nb != (b ? n : 0) || ni != (it ? n : 0);
        }
        letters = bold = italic = 0;
        inner = pending = {};
    };
    for_each_char(spans, [&](size_t k, size_t, size_t, CharClass c) {
        if (changed) return;
        if (c.blank) {
            end_word();
            return;
        }
        const Span& s = spans[k];
        if (!c.letter) {
            if (letters > 0) pending.add(s);
            return;
        }
        inner.all += pending.all, inner.bold += pending.bold, inner.italic += pending.italic;
        pending = {};
        ++letters, bold += s.bold, italic += s.italic;
    });
    end_word();
    return changed;
}

}  // namespace

std::optional<std::vector<Span>> whole_word_styles(const std::vector<Span>& spans) {
    if (std::all_of(spans.begin(), spans.end(), [&](const Span& s) {
            return s.bold == spans.front().bold && s.italic == spans.front().italic;
        }))
        return std::nullopt;
    if (styles_part_at_blanks(spans) || !any_word_restyled(spans)) return std::nullopt;
    // Each character with its span and style; a word is a run of characters between blanks, and
    // its letters (with what stands between them) take the style most of its letters have.
    struct Char {
        uint32_t span, start, size;
        bool bold, italic, letter, blank;
    };
    std::vector<Char> chars;
    for_each_char(spans, [&](size_t k, size_t at, size_t size, CharClass c) {
        chars.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(at), static_cast<uint32_t>(size),
                         spans[k].bold, spans[k].italic, c.letter, c.blank});
    });
    bool changed = false;
    for (size_t i = 0; i < chars.size();) {
        if (chars[i].blank) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < chars.size() && !chars[end].blank) ++end;
        size_t first = end, last = end, letters = 0, bold = 0, italic = 0;
        for (size_t k = i; k < end; ++k)
            if (chars[k].letter) {
                if (first == end) first = k;
                last = k;
                ++letters;
                bold += chars[k].bold;
                italic += chars[k].italic;
            }
        if (letters > 0) {
            const bool b = 2 * bold > letters, it = 2 * italic > letters;
            for (size_t k = first; k <= last; ++k) {
                changed = changed || chars[k].bold != b || chars[k].italic != it;
                chars[k].bold = b;
                chars[k].italic = it;
            }
        }
        i = end;
    }
    if (!changed) return std::nullopt;
    std::vector<Span> out;
    for (const Char& c : chars) {
        const Span& from = spans[c.span];
        if (out.empty() || out.back().bold != c.bold || out.back().italic != c.italic ||
            !same_link(out.back().link, from.link))
            out.push_back({{}, from.link, c.bold, c.italic});
        out.back().text.append(from.text, c.start, c.size);
    }
    return out;
}

}  // namespace brevora::pdf::lines
