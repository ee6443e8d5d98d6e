// Base64 with the standard alphabet, strict: padded to a multiple of 4 exactly as the canonical
// encoding is, no white space or other characters anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::base64 {

// None for any character outside the alphabet, a length that is not a multiple of 4, or "="
// anywhere but the one or two last places, or a last character with bits set that fill no byte.
std::optional<std::string> decode_strict(std::string_view text);

// The length of the longest prefix of `text` made of alphabet characters ("=" is not one).
size_t alphabet_prefix(std::string_view text);

// Whether a text handed over in pieces is one decode_strict reads: runs of alphabet characters
// and single "=" characters, in order, then done().
class StrictCheck {
public:
    // A run of alphabet characters (see alphabet_prefix).
    void alphabet(std::string_view run) {
        if (run.empty()) return;
        if (pads_) broken_ = true;  // "=" only at the end
        count_ += run.size();
        last_ = run.back();
    }
    void pad() { ++pads_; }
    // Whether everything handed over is a non-empty text that decode_strict reads.
    bool done() const;

private:
    size_t count_ = 0;
    size_t pads_ = 0;
    char last_ = 'A';
    bool broken_ = false;
};

}  // namespace brevora::base64
