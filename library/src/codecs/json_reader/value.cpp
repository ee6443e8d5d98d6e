// Read access to the arena tree.
#include <charconv>
#include <string>

#include "codecs/json_reader/json_reader.h"
#include "codecs/json_reader/tree.h"

namespace brevora::json_reader {

// A non-negative Signed value converts too, while a negative one, a Double or a non-number gives
// 0, so a caller must check kind() to tell that from a stored zero.
uint64_t Value::as_unsigned() const {
    if (kind() == Kind::Unsigned) return n_->u;
    if (kind() == Kind::Signed && n_->i >= 0) return static_cast<uint64_t>(n_->i);
    return 0;
}

int64_t Value::as_signed() const {
    if (kind() == Kind::Signed) return n_->i;
    // The bound comes before the cast: 2^63 and above gives 0 instead of turning negative.
    if (kind() == Kind::Unsigned && n_->u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(n_->u);
    return 0;
}

double Value::as_double() const {
    switch (kind()) {
        case Kind::Unsigned: return static_cast<double>(n_->u);
        case Kind::Signed: return static_cast<double>(n_->i);
        case Kind::Double: {
            // With as_written set, the value is parsed from the text at str on each call and d is
            // not consulted.
            if (!n_->as_written) return n_->d;
            double d = 0;
            std::from_chars(n_->str, n_->str + n_->len, d);  // a plain decimal, read as the parser read it
            return d;
        }
        default: return 0.0;
    }
}

// Linear scan in stored order, so the first of duplicate keys wins. A value that is not an object
// gives nothing.
std::optional<Value> Value::find(std::string_view k) const {
    for (size_t i = 0; i < size() && is_object(); ++i)
        if (key(i) == k) return value(i);
    return std::nullopt;
}

std::optional<Value> Value::at_pointer(std::string_view pointer) const {
    if (pointer.empty()) return *this;
    if (pointer.front() != '/') return std::nullopt;
    Value cur = *this;
    // Skips the leading slash. In "/a/" the last token is empty, which can match an empty key but
    // no array index.
    size_t pos = 1;
    for (;;) {
        size_t slash = pointer.find('/', pos);
        std::string_view raw = pointer.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        std::string token;
        for (size_t i = 0; i < raw.size(); ++i) {
            // Both escapes are decoded in one pass, so "~01" becomes "~1" and not "/"; a "~"
            // before anything else stays as it is.
            if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
                token += raw[i + 1] == '0' ? '~' : '/';
                ++i;
            } else {
                token += raw[i];
            }
        }
        if (cur.is_object()) {
            auto next = cur.find(token);
            if (!next) return std::nullopt;
            cur = *next;
        } else if (cur.is_array()) {
            // An array index: "0" or digits without a leading zero.
            if (token.empty() || token.size() > 19 || (token.size() > 1 && token[0] == '0')) return std::nullopt;
            // The cap of 19 digits keeps this sum below 2^64, so it cannot wrap to a valid index.
            uint64_t idx = 0;
            for (char c : token) {
                if (c < '0' || c > '9') return std::nullopt;
                idx = idx * 10 + static_cast<uint64_t>(c - '0');
            }
            if (idx >= cur.size()) return std::nullopt;
            cur = cur.element(static_cast<size_t>(idx));
        } else {
            return std::nullopt;
        }
        if (slash == std::string_view::npos) return cur;
        pos = slash + 1;
    }
}

}  // namespace brevora::json_reader
