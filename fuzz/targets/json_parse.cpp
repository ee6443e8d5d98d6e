// The JSON reader against nlohmann's parser: both accept or refuse the same texts and read the
// same values, except where ours differs on purpose (the nesting limit, lone surrogates read as
// U+FFFD, numbers beyond the double range refused, a leading byte-order mark not skipped, a NUL
// byte not taken for the end of the input). Our
// compact text must read back to itself.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "codecs/json_reader/json_reader.h"

namespace {

namespace jr = brevora::json_reader;
using Theirs = brevora::Json;

// libFuzzer records an abort as a crash and saves the input that caused it. The function never
// returns, so code after a check can rely on the tested condition.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "json_parse fuzz: %s\n", what);
    std::abort();
}

bool has_surrogate_escape(std::string_view s) {
    // Adding to i instead of subtracting from the size keeps texts under four bytes from wrapping
    // around. strchr also finds the terminator of its set, hence the separate test that the fourth
    // byte is not NUL.
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == '\\' && s[i + 1] == 'u' && (s[i + 2] == 'd' || s[i + 2] == 'D') &&
            std::strchr("89abcdefABCDEF", s[i + 3]) && s[i + 3] != '\0')
            return true;
    return false;
}

bool same_number(jr::Value ours, const Theirs& theirs) {
    switch (ours.kind()) {
        case jr::Kind::Unsigned:
            if (theirs.is_number_unsigned()) return theirs.get<uint64_t>() == ours.as_unsigned();
            // The sign is tested before the cast; otherwise a signed -1 would turn into 2^64 - 1
            // and could equal a large unsigned value.
            if (theirs.is_number_integer()) return theirs.get<int64_t>() >= 0 &&
                                                   static_cast<uint64_t>(theirs.get<int64_t>()) == ours.as_unsigned();
            return false;
        case jr::Kind::Signed:
            // is_number_integer is true for unsigned values as well, so those are ruled out
            // separately.
            return theirs.is_number_integer() && !theirs.is_number_unsigned() &&
                   theirs.get<int64_t>() == ours.as_signed();
        default: {
            if (!theirs.is_number_float()) return false;
            double a = ours.as_double(), b = theirs.get<double>();
            // 0.0 == -0.0 holds, so the sign bits are compared too and a lost minus sign is
            // noticed.
            return a == b && std::signbit(a) == std::signbit(b);
        }
    }
}

// Walks both trees with a list of pending pairs instead of recursion, so deep nesting uses heap,
// not call stack. The pairs point into theirs_root, which must stay unchanged until the walk ends.
void compare(jr::Value root, const Theirs& theirs_root) {
    std::vector<std::pair<jr::Value, const Theirs*>> todo{{root, &theirs_root}};
    while (!todo.empty()) {
        auto [ours, theirs] = todo.back();
        todo.pop_back();
        switch (ours.kind()) {
            case jr::Kind::Null:
                if (!theirs->is_null()) fail("null differs");
                break;
            case jr::Kind::False:
            case jr::Kind::True:
                if (!theirs->is_boolean() || theirs->get<bool>() != ours.as_bool()) fail("boolean differs");
                break;
            case jr::Kind::String:
                if (!theirs->is_string() || theirs->get_ref<const std::string&>() != ours.as_string())
                    fail("string differs");
                break;
            case jr::Kind::Array:
                // Sizes must match before the loop, since indexing a const nlohmann array past its
                // end is undefined.
                if (!theirs->is_array() || theirs->size() != ours.size()) fail("array differs");
                for (size_t i = 0; i < ours.size(); ++i) todo.push_back({ours.element(i), &(*theirs)[i]});
                break;
            case jr::Kind::Object: {
                if (!theirs->is_object() || theirs->size() != ours.size()) fail("object differs");
                size_t i = 0;
                // i moves along with the iterator, so a key must stand at the same position in
                // both objects, not merely exist in both.
                for (auto it = theirs->begin(); it != theirs->end(); ++it, ++i) {
                    if (it.key() != ours.key(i)) fail("key order differs");
                    todo.push_back({ours.value(i), &it.value()});
                }
                break;
            }
            default:
                if (!same_number(ours, *theirs)) fail("number differs");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    jr::ParseResult ours = jr::parse(in);
    // The last argument turns exceptions off: refused text comes back as a discarded value, which
    // the next line tests.
    Theirs theirs = Theirs::parse(in.begin(), in.end(), nullptr, false);
    const bool they_accept = !theirs.is_discarded();

    // Reading a root array element by element gives the same elements and the same verdict.
    std::vector<std::string> streamed;
    jr::ParseResult by_element = jr::parse_elements(in, [&](jr::Value e) { streamed.push_back(jr::compact(e)); });
    if (by_element.ok() != ours.ok()) fail("element-wise reading disagrees on acceptance");
    if (!ours.ok() && by_element.error.description() != ours.error.description()) fail("element-wise error differs");
    if (ours.ok() && ours.document->root().is_array()) {
        jr::Value root = ours.document->root();
        // The elements went to the callback, so the array left in the document must be empty.
        // Equal counts also keep streamed[i] in range below.
        if (streamed.size() != root.size() || !by_element.document->root().empty()) fail("element count differs");
        for (size_t i = 0; i < root.size(); ++i)
            if (streamed[i] != jr::compact(root.element(i))) fail("streamed element differs");
    }

    if (ours.ok()) {
        std::string text = jr::compact(ours.document->root());
        jr::ParseResult again = jr::parse(text);
        if (!again.ok() || jr::compact(again.document->root()) != text) fail("compact text does not read back");
        if (!they_accept) {
            if (!has_surrogate_escape(in)) fail("we accept what nlohmann refuses");
            return 0;
        }
        compare(ours.document->root(), theirs);
        return 0;
    }
    // Lines and columns count from 1. An offset equal to size is allowed, for an error at the very
    // end of the text.
    if (ours.error.what.empty() || ours.error.offset > size || ours.error.line == 0 || ours.error.column == 0)
        fail("error without a position");
    if (they_accept) {
        // nlohmann also takes a NUL byte for the end of the input.
        const bool expected = ours.error.what == "recursion limit exceeded" || ours.error.what == "number out of range" ||
                              (size >= 3 && in.substr(0, 3) == "\xEF\xBB\xBF") ||
                              in.find('\0') != std::string_view::npos;
        if (!expected) fail("we refuse what nlohmann accepts");
    }
    return 0;
}
