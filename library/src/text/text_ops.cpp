#include "text/text_ops.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>


#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "codecs/unicode.h"

namespace brevora::text {

const std::string_view STOP_WORDS[83] = {
    "the",   "and",   "for",  "are",    "was",   "were",  "this",  "that",  "with",  "from",  "have",  "been",
    "will",  "they",  "their", "which", "about", "into",  "more",  "also",  "when",  "than",  "those", "these",
    "each",  "such",  "some", "can",    "all",   "any",   "but",   "not",   "its",   "has",   "had",   "you",
    "your",  "our",   "use",  "used",   "using", "may",   "must",  "should", "would", "could", "both", "over",
    "after", "then",  "there", "here",  "only",  "just",  "even",  "very",  "well",  "now",   "new",   "way",
    "get",   "set",   "let",  "run",    "see",   "per",   "via",   "etc",   "one",   "two",   "three", "four",
    "five",  "first", "last", "next",   "same",  "other", "while", "where", "how",   "what",  "who",
};

namespace {

// True when the character starting at byte `i` is white space (false at the end of the text).
inline bool white_space_at(std::string_view s, size_t i) {
    if (i >= s.size()) return false;
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return b == 0x20 || (b >= 0x09 && b <= 0x0D);
    return unicode::is_white_space(unicode::next_cp(s, i));
}

// True when the text has at most `max` characters; stops counting soon after it is past them,
// counting a stretch at a time.
bool within_chars(std::string_view s, size_t max) {
    if (s.size() <= max) return true;
    constexpr size_t STRETCH = 1024;
    size_t n = 0;
    for (size_t at = 0; at < s.size(); at += STRETCH)
        if ((n += unicode::char_count(s.substr(at, STRETCH))) > max) return false;
    return true;
}

// The lines [first, last) of `all` joined with "\n".
std::string join_lines(const std::vector<std::string_view>& all, size_t first, size_t last) {
    size_t total = 0;
    for (size_t i = first; i < last; ++i) total += all[i].size() + 1;
    std::string out;
    out.reserve(total);
    for (size_t i = first; i < last; ++i) {
        if (i > first) out.push_back('\n');
        out.append(all[i]);
    }
    return out;
}

// A word of up to 7 bytes packed into one integer, its length in the top byte.
constexpr uint64_t pack_word(std::string_view w) {
    uint64_t key = static_cast<uint64_t>(w.size()) << 56;
    for (size_t i = 0; i < w.size() && i < 7; ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(w[i])) << (8 * i);
    return key;
}

}  // namespace

bool ci_starts_with(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    if (prefix.size() < text.size() && (static_cast<unsigned char>(text[prefix.size()]) & 0xC0) == 0x80) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    }
    return true;
}

std::vector<std::string_view> split_sentence_views(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    const char* const base = text.data();
    const char* const end = base + text.size();
    // Sentence marks are sparse in prose: jump from one to the next.
    for (const char* hit = find_any(base, end, '.', '!', '?', '?'); hit;
         hit = find_any(hit + 1, end, '.', '!', '?', '?')) {
        const size_t next = static_cast<size_t>(hit - base) + 1;
        if (next < text.size() && !white_space_at(text, next)) continue;
        std::string_view s = unicode::trim(text.substr(start, next - start));
        if (!s.empty()) out.push_back(s);
        start = next;
    }
    if (start < text.size()) {
        std::string_view s = unicode::trim(text.substr(start));
        if (!s.empty()) out.push_back(s);
    }
    return out;
}

std::vector<std::string> split_sentences(std::string_view text) {
    auto views = split_sentence_views(text);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string> pack_sentences(const std::vector<std::string_view>& sentences, size_t max_bytes) {
    std::vector<std::string> out;
    // Each piece is measured before it is written: made at its size, not grown sentence by sentence.
    for (size_t first = 0; first < sentences.size();) {
        size_t size = sentences[first].size();
        size_t last = first + 1;
        for (; last < sentences.size() && size + 1 + sentences[last].size() <= max_bytes; ++last)
            size += 1 + sentences[last].size();
        // Sentences are trimmed and non-empty, so a piece built from them is too.
        std::string piece;
        piece.reserve(size);
        piece.append(sentences[first]);
        for (size_t i = first + 1; i < last; ++i) {
            piece += ' ';
            piece.append(sentences[i]);
        }
        out.push_back(std::move(piece));
        first = last;
    }
    return out;
}

std::vector<std::string> split_at_sentences(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return {std::string(unicode::trim(text))};
    std::vector<std::string> out = pack_sentences(split_sentence_views(text), max_bytes);
    if (out.empty()) out.emplace_back(unicode::trim(text));
    return out;
}

bool is_stop_word(std::string_view lower_word) {
    // Only the stop words of 4 to 6 letters can matter: shorter words are dropped anyway.
    if (lower_word.size() < 4 || lower_word.size() > 6) return false;
    // An open-addressing table of the packed words, at most a quarter full: one or two probes.
    constexpr size_t SLOTS = 256;
    static const std::array<uint64_t, SLOTS> table = [] {
        std::array<uint64_t, SLOTS> t{};
        for (std::string_view w : STOP_WORDS) {
            if (w.size() < 4) continue;
            uint64_t key = pack_word(w);
            size_t i = (key * 0x9E3779B97F4A7C15ull) >> 56;
            while (t[i] != 0) i = (i + 1) % SLOTS;
            t[i] = key;
        }
        return t;
    }();
    const uint64_t key = pack_word(lower_word);
    for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 56;; i = (i + 1) % SLOTS) {
        if (table[i] == key) return true;
        if (table[i] == 0) return false;
    }
}

KeywordSet tokenize_keywords(std::string_view text) {
    KeywordSet out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && !ascii_is_alnum(text[i])) ++i;
        size_t start = i;
        while (i < n && ascii_is_alnum(text[i])) ++i;
        if (i - start < 4) continue;
        std::string word(text.substr(start, i - start));
        for (char& c : word) c = ascii_lower(c);
        if (!is_stop_word(word)) out.insert(std::move(word));
    }
    return out;
}

bool has_keyword_overlap(const KeywordSet& a, const KeywordSet& b) {
    if (a.empty() || b.empty()) return false;
    const KeywordSet& small = a.size() <= b.size() ? a : b;
    const KeywordSet& large = a.size() <= b.size() ? b : a;
    for (const auto& w : small)
        if (large.count(w)) return true;
    return false;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    // Room guessed from the size (most lines are longer than this), up to a bound: grown by
    // doubling from none, a block of twenty lines took six allocations.
    constexpr size_t GUESSED_LINE_BYTES = 32, GUESSED_LINES_MAX = 1024;
    out.reserve(std::min(text.size() / GUESSED_LINE_BYTES + 1, GUESSED_LINES_MAX));
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            break;
        }
        size_t end = nl;
        if (end > start && text[end - 1] == '\r') --end;
        out.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
    return out;
}

namespace {

// split_block_on_lines without a header, for a text with no CR over `max_chars` characters: each
// piece's lines joined by "\n" are a stretch of the text itself, so pieces are cut from it as the
// lines are measured, without a list of lines or copies in between.
std::vector<std::string> split_lines_without_cr(std::string_view text, size_t max_chars) {
    std::vector<std::string> out;
    size_t piece = 0;      // where the piece being gathered starts
    size_t piece_end = 0;  // where its last line ends
    size_t cost = 0;
    bool has_line = false;
    size_t start = 0;
    while (start < text.size()) {
        const size_t nl = text.find('\n', start);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        const size_t line_cost = unicode::char_count(text.substr(start, end - start)) + 1;
        if (cost + line_cost > max_chars && has_line) {
            out.emplace_back(text.substr(piece, piece_end - piece));
            piece = start;
            cost = 0;
        }
        cost += line_cost;
        has_line = true;
        piece_end = end;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    out.emplace_back(text.substr(piece, piece_end - piece));
    return out;
}

bool all_ascii(std::string_view text) {
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        bits |= w;
    }
    for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

// split_lines_without_cr for ASCII text, where a run of whole lines costs its bytes and one more:
// a piece ends at the last line feed within its room (or with its first line when none is), found
// by one backward search instead of measuring every line.
std::vector<std::string> split_ascii_lines(std::string_view text, size_t max_chars) {
    std::vector<std::string> out;
    // Where the last line ends: a final line feed ends it and no empty line follows.
    const size_t last_end = text.ends_with('\n') ? text.size() - 1 : text.size();
    size_t start = 0;
    for (;;) {
        // Lines from `start` to one ending at e cost e - start + 1 characters.
        if (max_chars > 0 && last_end - start + 1 <= max_chars) {
            out.emplace_back(text.substr(start, last_end - start));
            return out;
        }
        const size_t room = max_chars > 0 ? max_chars : 1;
        const void* nl = ::memrchr(text.data() + start, '\n', std::min(room, text.size() - start));
        size_t end;
        if (nl) {
            end = static_cast<size_t>(static_cast<const char*>(nl) - text.data());
        } else {
            end = text.find('\n', start);  // the first line alone is over the room
            if (end == std::string_view::npos || end >= last_end) {
                out.emplace_back(text.substr(start, last_end - start));
                return out;
            }
        }
        out.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (start > last_end) return out;
    }
}

// split_block_on_lines for a text over `max_chars` characters.
std::vector<std::string> split_long_block_on_lines(std::string_view text, size_t max_chars, size_t header_lines,
                                                   OutputBudget* output) {
    // Without a header the pieces hold no more than the text: they are charged once made.
    if (header_lines == 0 && text.find('\r') == std::string_view::npos) {
        auto out = all_ascii(text) ? split_ascii_lines(text, max_chars) : split_lines_without_cr(text, max_chars);
        if (output) output->take_records(out.size(), text.size());
        return out;
    }
    const auto all = lines(text);
    const size_t header_end = std::min(header_lines, all.size());
    size_t header_cost = 0;
    for (size_t i = 0; i < header_end; ++i) header_cost += unicode::char_count(all[i]) + 1;
    const std::string header = join_lines(all, 0, header_end);
    // Bytes of header copies this text may produce before pieces stop repeating it.
    size_t header_budget = text.size() * limits::SPLIT_HEADER_REPEAT_PER_INPUT_BYTE +
                           limits::SPLIT_HEADER_REPEAT_ALLOWANCE_BYTES;
    bool repeat_header = true;

    std::vector<std::string> out;
    // The body of the piece under construction is the contiguous run of lines [body_start, i).
    size_t body_start = header_end;
    size_t cost = header_cost;
    bool refused = false;
    // A piece's size is known from its lines before it is joined: a refused one is never built.
    auto emit = [&](size_t body_end) {
        const bool header_now = repeat_header;
        const bool joint = header_now && header_end > 0 && body_end > body_start;
        if (output) {
            size_t bytes = (header_now ? header.size() : 0) + (joint ? 1 : 0);
            for (size_t k = body_start; k < body_end; ++k) bytes += all[k].size() + (k > body_start ? 1 : 0);
            if (!output->take_records(1, bytes)) return void(refused = true);
        }
        std::string piece;
        if (header_now) {
            piece = header;
            header_budget -= std::min(header_budget, header.size());
            if (joint) piece.push_back('\n');
        }
        piece += join_lines(all, body_start, body_end);
        out.push_back(std::move(piece));
    };
    for (size_t i = header_end; i < all.size() && !refused; ++i) {
        size_t line_cost = unicode::char_count(all[i]) + 1;
        if (cost + line_cost > max_chars && i > body_start) {
            emit(i);
            body_start = i;
            if (repeat_header && header_budget < header.size()) repeat_header = false;
            cost = repeat_header ? header_cost : 0;
        }
        cost += line_cost;
    }
    if (!refused && (all.size() > body_start || out.empty())) emit(all.size());
    return out;
}

}  // namespace

std::vector<std::string> split_block_on_lines(std::string_view text, size_t max_chars, size_t header_lines,
                                              OutputBudget* output) {
    if (within_chars(text, max_chars)) {
        if (output && !output->take_records(1, text.size())) return {};
        return {std::string(text)};
    }
    return split_long_block_on_lines(text, max_chars, header_lines, output);
}

std::vector<std::string> split_block_on_lines_and_sentences(std::string_view text, size_t max_chars) {
    if (within_chars(text, max_chars)) return {std::string(text)};
    // A zero limit could never make progress in the hard cut below.
    const size_t limit = std::max<size_t>(max_chars, 1);
    std::vector<std::string> out;
    // A piece past the size is cut at its sentences, and a sentence past it where white space is.
    auto cut_piece = [&out, max_chars, limit](std::string_view piece) {
        for (std::string& sentence_piece : split_at_sentences(piece, max_chars)) {
            std::string_view rest = sentence_piece;
            while (!within_chars(rest, limit)) {
                size_t offset = unicode::byte_offset_of_char(rest, limit);
                size_t cut = offset;
                size_t j = skip_printable_ascii_back(rest, offset);
                while (j > 0) {
                    size_t k = j;
                    // An ASCII byte is its own character: long runs without white space (numbers,
                    // minified code) are walked back a byte at a time without decoding.
                    const auto b = static_cast<unsigned char>(rest[j - 1]);
                    char32_t cp = b;
                    if (b < 0x80) --k;
                    else cp = unicode::prev_cp(rest, k);
                    if (unicode::is_white_space(cp)) {
                        if (k > 0) cut = k;
                        break;
                    }
                    j = k;
                }
                std::string_view head = unicode::trim_end(rest.substr(0, cut));
                if (!head.empty()) out.emplace_back(head);
                rest = unicode::trim_start(rest.substr(cut));
                if (rest.empty()) break;
            }
            if (!unicode::is_blank(rest)) out.emplace_back(rest);
        }
    };
    // A text of one line, as a long paragraph or list item mostly is, is the one piece its lines
    // would give: cut as it stands, not copied and measured again first.
    if (text.find('\n') == std::string_view::npos) {
        cut_piece(text);
    } else {
        for (std::string& piece : split_long_block_on_lines(text, max_chars, 0, nullptr)) {
            if (within_chars(piece, max_chars)) out.push_back(std::move(piece));
            else cut_piece(piece);
        }
    }
    if (out.empty()) out.emplace_back(text);
    return out;
}

std::string_view leading_digits(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(0, i);
}

std::string alphabetic_chars(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        size_t start = i;
        char32_t cp = unicode::next_cp(text, i);
        if (unicode::is_alphabetic(cp)) out.append(text.substr(start, i - start));
    }
    return out;
}

void sort_merge_reason_counts(std::vector<MergeReasonCount>& counts) {
    std::stable_sort(counts.begin(), counts.end(), [](const MergeReasonCount& a, const MergeReasonCount& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first < b.first;
    });
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

}  // namespace brevora::text
