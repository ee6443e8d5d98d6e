// Text operations shared by every chunk builder: sentences, bounded pieces, keywords, cue phrases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/output_budget.h"

namespace brevora::text {

// The 83 stop words that tokenize_keywords leaves out, in their fixed order.
extern const std::string_view STOP_WORDS[83];

using KeywordSet = std::unordered_set<std::string>;

// ASCII-case-insensitive prefix test that never ends inside a multi-byte character.
bool ci_starts_with(std::string_view text, std::string_view prefix);

// Sentences ending at ".", "!" or "?" followed by white space or the end; trimmed, non-empty.
std::vector<std::string> split_sentences(std::string_view text);

// The same sentences as views into `text` (valid while `text` is).
std::vector<std::string_view> split_sentence_views(std::string_view text);

// Trimmed, non-empty sentences joined by single spaces into pieces of at most max_bytes bytes (a
// longer single sentence stays whole).
std::vector<std::string> pack_sentences(const std::vector<std::string_view>& sentences, size_t max_bytes);

// Sentences packed into pieces of at most max_bytes bytes (a longer single sentence stays whole).
std::vector<std::string> split_at_sentences(std::string_view text, size_t max_bytes);

// Packs the segments of `text` between blank lines ("\n\n") greedily, in order, into runs of whole
// segments of at most `limit` bytes, as they stand in the text, and hands each run's [begin, end)
// to `emit`. A segment that alone passes the limit goes to `oversize(begin, end)`, which returns
// whether it took it; one it does not take is a run of its own. The last run is handed on even
// when empty.
template <typename Emit, typename Oversize>
void pack_blank_line_runs(std::string_view text, size_t limit, Emit emit, Oversize oversize) {
    size_t run_start = 0, run_end = 0;
    size_t pos = 0;
    for (;;) {
        const size_t cut = text.find("\n\n", pos);
        const size_t seg_end = cut == std::string_view::npos ? text.size() : cut;
        const size_t seg_len = seg_end - pos;
        const bool run_empty = run_end == run_start;
        if ((run_empty ? seg_len : (run_end - run_start) + 2 + seg_len) <= limit) {
            if (run_empty) run_start = pos;
            run_end = seg_end;
        } else {
            if (!run_empty) emit(run_start, run_end);
            run_start = pos;
            run_end = seg_len > limit && oversize(pos, seg_end) ? pos : seg_end;
        }
        if (cut == std::string_view::npos) break;
        pos = cut + 2;
    }
    emit(run_start, run_end);
}

// Lower-cased ASCII words of at least 4 bytes that are not stop words.
KeywordSet tokenize_keywords(std::string_view text);

// True for a lower-cased word that is one of the STOP_WORDS.
bool is_stop_word(std::string_view lower_word);

bool has_keyword_overlap(const KeywordSet& a, const KeywordSet& b);

// Lines packed into pieces of at most max_chars characters, each repeating the header lines.
// With `output`, each piece is charged to it as a record before it is made, and the pieces stop
// at the first one the budget refuses (the budget then reads as spent past its limit).
std::vector<std::string> split_block_on_lines(std::string_view text, size_t max_chars, size_t header_lines,
                                              OutputBudget* output = nullptr);

// As split_block_on_lines without header, then over-long lines cut at sentences and hard cuts.
std::vector<std::string> split_block_on_lines_and_sentences(std::string_view text, size_t max_chars);

// The run of ASCII digits at the start of the text.
std::string_view leading_digits(std::string_view text);

// The characters with the Unicode Alphabetic property, in order.
std::string alphabetic_chars(std::string_view text);

using MergeReasonCount = std::pair<std::string, uint64_t>;

// Stable: highest count first, equal counts by reason text ascending.
void sort_merge_reason_counts(std::vector<MergeReasonCount>& counts);

// The parts with `sep` between each two.
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// The lines of a text: split at LF, a CR before LF dropped, no empty last line after a final LF.
std::vector<std::string_view> lines(std::string_view text);

// Appends the text from `from` up to the next `needle` to `out` and returns where the needle
// starts; npos once the rest of the text is appended (no needle left).
inline size_t append_until(std::string& out, std::string_view text, size_t from, std::string_view needle) {
    const size_t at = text.find(needle, from);
    out.append(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    return at;
}

}  // namespace brevora::text
