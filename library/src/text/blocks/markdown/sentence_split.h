// The Markdown sentence splitter: aware of abbreviations, numbers and initials.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::text::markdown::sentence {

// The sentences of one stripped paragraph, in order. A boundary is a '.', '!' or '?' followed by
// exactly one plain space and an uppercase letter ('A'-'Z', or an uppercase character from U+00C0
// on). A '.' is no boundary after the abbreviations mr., mrs., dr., prof., sr., jr., vs., etc.,
// approx., est. (a test on the end of the text, any ASCII case), after a word of ASCII digits
// ("1999.") or after two or more letter-period pairs ("U.S.", "Ph.D."). Each sentence has its white
// space runs collapsed to single spaces and is trimmed; empty ones are dropped. Linear time.
std::vector<std::string> split_md_sentences(std::string_view text);

// The same sentences one at a time, without a list or an allocation per sentence.
class MdSentenceCursor {
public:
    explicit MdSentenceCursor(std::string_view text) : text_(text) {}

    // The next sentence, valid until the next call and while the text is; none after the last.
    std::optional<std::string_view> next();

private:
    // The first '.', '!' or '?' at or after `from` (the text's size when none). Each mark's next
    // position is found with memchr and kept until passed, so the whole walk reads the text once
    // per mark.
    size_t next_mark(size_t from);

    static constexpr size_t UNKNOWN = static_cast<size_t>(-1);
    static constexpr char MARKS[3] = {'.', '!', '?'};

    std::string_view text_;
    size_t next_[3] = {UNKNOWN, UNKNOWN, UNKNOWN};
    size_t piece_ = 0;  // start of the current piece
    std::string sentence_;
};

}  // namespace brevora::text::markdown::sentence
