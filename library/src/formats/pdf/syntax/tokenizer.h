// Content-stream tokenizer: operands and operators of a page's (or a form's) content, read in one
// linear pass with an explicit stack. Malformed content (an unterminated string, hex string, array
// or dictionary; a stray "]" or ">>"; a non-hex byte in a hex string; a dictionary key that is not
// a name; nesting past the cap) fails the whole run; an unterminated token at the very end is
// told apart, as the mark of a stream cut short.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevora::pdf::content {

struct Operand {
    enum class Kind : uint8_t { Null, Bool, Int, Real, Name, String, Array, Dict };
    Kind kind = Kind::Null;
    int64_t i = 0;
    double r = 0;
    std::string s;               // Name (without slash, escapes decoded) or String bytes
    std::vector<Operand> items;  // Array elements; Dict keys and values alternating

    bool is_number() const { return kind == Kind::Int || kind == Kind::Real; }
    float as_float() const { return kind == Kind::Int ? static_cast<float>(i) : static_cast<float>(r); }
};

using OperationFn = std::function<void(std::string_view op, std::span<Operand> operands)>;

// Calls `fn` for every operator with the operands since the previous one. Returns false (after
// possibly some calls) on malformed content; use `valid` first for all-or-nothing runs. `cut`, when
// given, tells whether the failure is the content ending inside a string, array or dictionary: the
// calls made are then all that came before the cut.
bool tokenize(std::string_view content, const OperationFn& fn, bool* cut = nullptr);

// True when the content tokenizes without error (nothing is kept).
bool valid(std::string_view content);

// The content with every inline image (BI ... ID data EI) cut out.
std::string cut_inline_images(std::string_view content);

}  // namespace brevora::pdf::content
