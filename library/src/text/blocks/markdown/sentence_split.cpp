#include "text/blocks/markdown/sentence_split.h"

#include <cstring>

#include "base/ascii.h"
#include "codecs/unicode.h"

namespace brevora::text::markdown::sentence {

namespace {

constexpr std::string_view ABBREVIATIONS[] = {"mr.", "mrs.", "dr.", "prof.", "sr.",
                                               "jr.", "vs.",  "etc.", "approx.", "est."};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A test on the end of the text, not on whole words: "the latest." ends with "est." too.
bool ends_with_abbreviation(std::string_view prefix) {
    for (std::string_view a : ABBREVIATIONS) {
        if (prefix.size() < a.size()) continue;
        std::string_view tail = prefix.substr(prefix.size() - a.size());
        bool same = true;
        for (size_t k = 0; k < a.size() && same; ++k) same = ascii_lower(tail[k]) == a[k];
        if (same) return true;
    }
    return false;
}

// The last word, without its final period, is a run of ASCII digits ("1999.", "Step 3.").
bool ends_with_number(std::string_view prefix) {
    const size_t period = prefix.size() - 1;
    size_t p = period;
    while (p > 0 && is_ascii_digit(prefix[p - 1])) --p;
    if (p == period) return false;
    if (p == 0) return true;
    size_t q = p;
    return unicode::is_white_space(unicode::prev_cp(prefix, q));
}

// Two or more letter-period pairs at the end: "U.S.", "e.g.", "Ph.D." (but not "Plan B.").
bool ends_with_initials(std::string_view prefix) {
    if (prefix.size() < 4) return false;
    size_t p = prefix.size() - 1;  // a period
    for (int pairs = 0;;) {
        if (p == 0 || !is_ascii_letter(prefix[p - 1])) return false;
        if (++pairs >= 2) return true;
        if (p < 2 || prefix[p - 2] != '.') return false;
        p -= 2;
    }
}

bool starts_with_uppercase(std::string_view text, size_t pos) {
    size_t i = pos;
    char32_t c = unicode::next_cp(text, i);
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return c >= 0xC0 && unicode::is_uppercase(c);
}

bool ascii_space(unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

// True when the piece may hold white space other than single spaces between words. Cheap and
// conservative: a lead byte that starts some white space (U+0085, U+00A0, U+1680, U+2000 to
// U+205F, U+3000) sends the piece down the careful path whatever it starts.
bool may_need_normalizing(std::string_view piece) {
    if (piece.empty()) return false;
    if (ascii_space(static_cast<unsigned char>(piece.front())) || ascii_space(static_cast<unsigned char>(piece.back())))
        return true;
    // Written without branches or a carried byte so that the compiler can vectorise it.
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const size_t n = piece.size() - 1;
    unsigned suspect = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned b = p[i];
        suspect |= (b - 0x09u <= 0x04u) | (b == 0xC2u) | (b - 0xE1u <= 0x02u) | ((b == 0x20u) & (p[i + 1] == 0x20u));
    }
    return suspect != 0;
}

// `piece` with runs of white space as one space and both ends trimmed, into `out`. The result is
// never longer than the piece, so it is written straight into a buffer of the piece's size.
void normalize_into(std::string_view piece, std::string& out) {
    out.resize(piece.size());
    char* const begin = out.data();
    char* w = begin;
    bool gap = false;
    for (size_t i = 0; i < piece.size();) {
        size_t next = i;  // moved past the character at i
        if (unicode::is_white_space(unicode::next_cp(piece, next))) {
            gap = w != begin;
            i = next;
            continue;
        }
        if (gap) *w++ = ' ';
        gap = false;
        for (; i < next; ++i) *w++ = piece[i];
    }
    out.resize(static_cast<size_t>(w - begin));
}

}  // namespace

std::optional<std::string_view> MdSentenceCursor::next() {
    const std::string_view text = text_;
    const size_t n = text.size();
    while (piece_ < n) {
        size_t boundary = n;  // the end of the text closes the last piece
        for (size_t i = next_mark(piece_); i < n; i = next_mark(i + 1)) {
            const char c = text[i];
            // '.', ' ' and the test bytes are ASCII, so byte and character positions agree here.
            if (i + 2 >= n || text[i + 1] != ' ' || !starts_with_uppercase(text, i + 2)) continue;
            if (c == '.') {
                std::string_view prefix = text.substr(0, i + 1);
                if (ends_with_abbreviation(prefix) || ends_with_number(prefix) || ends_with_initials(prefix)) continue;
            }
            boundary = i + 1;
            break;
        }
        const std::string_view piece = text.substr(piece_, boundary - piece_);
        // The next piece starts after the mark and its one space, at the uppercase letter.
        piece_ = boundary == n ? n : boundary + 1;
        // Most pieces need no folding and are handed out as they stand.
        if (!piece.empty() && !may_need_normalizing(piece)) return piece;
        normalize_into(piece, sentence_);
        if (!sentence_.empty()) return std::string_view(sentence_);
    }
    return std::nullopt;
}

size_t MdSentenceCursor::next_mark(size_t from) {
    size_t best = text_.size();
    for (size_t k = 0; k < 3; ++k) {
        size_t& at = next_[k];
        if (at == UNKNOWN || at < from) {
            const void* p = from < text_.size() ? std::memchr(text_.data() + from, MARKS[k], text_.size() - from) : nullptr;
            at = p ? static_cast<size_t>(static_cast<const char*>(p) - text_.data()) : text_.size();
        }
        if (at < best) best = at;
    }
    return best;
}

std::vector<std::string> split_md_sentences(std::string_view text) {
    std::vector<std::string> out;
    MdSentenceCursor cursor(text);
    while (auto s = cursor.next()) out.emplace_back(*s);
    return out;
}

}  // namespace brevora::text::markdown::sentence
