#include "codecs/encoding/html_charset.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/ascii.h"
#include "codecs/encoding/encoding.h"
#include "codecs/encoding/text_encoding.h"
#include "runtime/huge_pages.h"

namespace brevora::encoding {

namespace {

namespace enc = brevora::encoding;

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_with_ci(std::string_view d, size_t at, std::string_view lower) {
    if (d.size() - at < lower.size()) return false;
    for (size_t k = 0; k < lower.size(); ++k)
        if (ascii_lower(d[at + k]) != lower[k]) return false;
    return true;
}

// An encoding from a label, as a meta declaration names it: UTF-16 means UTF-8 there, since the
// declaration could be read as ASCII.
std::optional<enc::Encoding> declared(std::string_view label) {
    auto e = enc::for_label(label);
    if (e && (*e == enc::UTF16LE || *e == enc::UTF16BE)) return enc::UTF8;
    return e;
}

// The encoding a meta content attribute names ("text/html; charset=...").
std::optional<enc::Encoding> charset_in_content(std::string_view v) {
    size_t at = 0;
    for (;;) {
        const size_t cs = v.find("charset", at);  // the value is lower-cased already
        if (cs == std::string_view::npos) return std::nullopt;
        size_t i = cs + 7;
        while (i < v.size() && is_space(v[i])) ++i;
        if (i >= v.size() || v[i] != '=') {
            at = i;
            continue;
        }
        ++i;
        while (i < v.size() && is_space(v[i])) ++i;
        if (i >= v.size()) return std::nullopt;
        if (v[i] == '"' || v[i] == '\'') {
            const size_t close = v.find(v[i], i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            return declared(v.substr(i + 1, close - i - 1));
        }
        size_t stop = i;
        while (stop < v.size() && !is_space(v[stop]) && v[stop] != ';') ++stop;
        return declared(v.substr(i, stop - i));
    }
}

// Reads the charset declarations of HTML bytes as browsers do before they parse a page: tag by
// tag, attribute values read to their closing quotes, comments passed over. The whole page is
// read, not only its first 1024 bytes: a later declaration is one browsers honour too, when they
// meet it while parsing.
class Prescan {
public:
    explicit Prescan(std::string_view data) : d_(data) {}

    std::optional<enc::Encoding> run() {
        const size_t n = d_.size();
        for (size_t p = d_.find('<'); p != std::string_view::npos && p < n; p = d_.find('<', p)) {
            if (starts_with_ci(d_, p, "<!--")) {
                // The "-->" may share the dashes of "<!--".
                const size_t e = d_.find("-->", p + 2);
                if (e == std::string_view::npos) return std::nullopt;
                p = e + 3;
            } else if (starts_with_ci(d_, p, "<meta") && p + 5 < n && (is_space(d_[p + 5]) || d_[p + 5] == '/')) {
                pos_ = p + 6;
                auto e = meta();
                if (!pos_) return std::nullopt;
                if (e) return e;
                p = *pos_;
            } else if (p + 1 < n && (is_letter(d_[p + 1]) || (d_[p + 1] == '/' && p + 2 < n && is_letter(d_[p + 2])))) {
                size_t i = p + 1;
                while (i < n && !is_space(d_[i]) && d_[i] != '>') ++i;
                pos_ = i;
                while (pos_ && attribute()) {
                }
                if (!pos_) return std::nullopt;
                p = *pos_;
            } else if (p + 1 < n && (d_[p + 1] == '!' || d_[p + 1] == '/' || d_[p + 1] == '?')) {
                const size_t gt = d_.find('>', p + 2);
                if (gt == std::string_view::npos) return std::nullopt;
                p = gt + 1;
            } else {
                ++p;
            }
        }
        return std::nullopt;
    }

private:
    std::string_view d_;
    std::optional<size_t> pos_;  // none once the data ran out inside a tag
    std::string name_, value_;

    char at(size_t i) const { return d_[i]; }
    bool more() const { return pos_ && *pos_ < d_.size(); }

    // The attributes of one meta tag; leaves pos_ just after the tag (or none).
    std::optional<enc::Encoding> meta() {
        bool seen_equiv = false, seen_content = false, seen_charset = false;
        bool got_pragma = false;
        std::optional<bool> need_pragma;
        std::optional<enc::Encoding> charset;
        bool charset_named = false;  // by an attribute, even one naming no known encoding
        while (attribute()) {
            if (name_ == "http-equiv") {
                if (seen_equiv) continue;
                seen_equiv = true;
                if (value_ == "content-type") got_pragma = true;
            } else if (name_ == "content") {
                if (seen_content) continue;
                seen_content = true;
                if (!charset_named) {
                    if (auto e = charset_in_content(value_)) {
                        charset = e;
                        charset_named = true;
                        need_pragma = true;
                    }
                }
            } else if (name_ == "charset") {
                if (seen_charset) continue;
                seen_charset = true;
                charset = declared(value_);
                charset_named = true;
                need_pragma = false;
            }
        }
        if (!pos_ || !need_pragma || (*need_pragma && !got_pragma) || !charset) return std::nullopt;
        return charset;
    }

    // Reads one attribute into name_ and value_ (lower-cased); false when the tag ends (pos_ then
    // just after its '>') or the data runs out (pos_ none).
    bool attribute() {
        size_t& i = *pos_;
        const size_t n = d_.size();
        while (i < n && (is_space(at(i)) || at(i) == '/')) ++i;
        if (i >= n) return fail();
        if (at(i) == '>') {
            ++i;
            return false;
        }
        name_.clear();
        value_.clear();
        for (;; ++i) {
            if (i >= n) return fail();
            const char c = at(i);
            if (c == '=' && !name_.empty()) {
                ++i;
                return value();
            }
            if (is_space(c)) break;
            if (c == '/' || c == '>') return true;
            name_.push_back(ascii_lower(c));
        }
        while (i < n && is_space(at(i))) ++i;
        if (i >= n) return fail();
        if (at(i) != '=') return true;
        ++i;
        return value();
    }

    bool value() {
        size_t& i = *pos_;
        const size_t n = d_.size();
        while (i < n && is_space(at(i))) ++i;
        if (i >= n) return fail();
        const char q = at(i);
        if (q == '"' || q == '\'') {
            for (++i; i < n; ++i) {
                if (at(i) == q) {
                    ++i;
                    return true;
                }
                value_.push_back(ascii_lower(at(i)));
            }
            return fail();
        }
        if (q == '>') return true;
        for (; i < n; ++i) {
            if (is_space(at(i)) || at(i) == '>') return true;
            value_.push_back(ascii_lower(at(i)));
        }
        return fail();
    }

    bool fail() {
        pos_.reset();
        return false;
    }
};

}  // namespace

std::string decode_html(ByteView data) {
    // A byte order mark, or UTF-32 or UTF-16 by their zero bytes, outranks any declaration.
    if (!encoding::taken_as_is_if_utf8(data)) return encoding::normalize_newlines(encoding::decode_raw(data));
    // A large page's copy on huge pages, as every large decoded text: a fault per 2 MiB, not per 4 KiB.
    if (enc::is_valid_utf8(data)) return encoding::normalize_newlines(runtime::huge_copy(data));
    if (auto e = Prescan(data).run()) return encoding::normalize_newlines(enc::decode(data, *e));
    return encoding::normalize_newlines(encoding::decode_raw(data));
}

}  // namespace brevora::encoding
