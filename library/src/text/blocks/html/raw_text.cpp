#include "text/blocks/html/raw_text.h"

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "codecs/byte_scan.h"
#include "text/blocks/html/source.h"
#include "text/blocks/html/tags.h"

namespace brevora::text::html::detail {

namespace {

// The name of a raw-text element `tag` read from `s`, or empty.
std::string_view raw_text_name(const Source& s, const TagHead& tag) {
    for (std::string_view name : {"script", "style", "template"})
        if (tag_name_is(s, tag, name)) return name;
    return {};
}

bool name_at(std::string_view text, size_t k, std::string_view name) {
    if (text.size() - k < name.size()) return false;
    for (size_t j = 0; j < name.size(); ++j)
        if (ascii_lower(text[k + j]) != name[j]) return false;
    return true;
}

// The last '<' followed (blanks allowed after it, as in a tag) by one of the names in any case, or
// npos: no such element starts after it. Most pages have none, and those are left without a tag
// walk or a copy; most others have them only in their head, and the walk stops there.
size_t last_raw_text_open(std::string_view text) {
    for (size_t end = text.size(); end > 0;) {
        // Most '<' open another element, which the byte after it tells: they are passed over by the
        // search from the end, which stops only at a '<' before an s, a t or a byte at or below the
        // space (the blanks among them).
        const char* p = after_last_lt_before_s_t_or_blank(text.data(), text.data() + end, text.data() + text.size());
        if (p == text.data()) break;
        const size_t q = static_cast<size_t>(p - 1 - text.data());
        end = q;
        size_t k = q + 1;
        auto blank = [&text](size_t j) { return text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\f' || text[j] == '\r'; };
        while (k < text.size() && blank(k)) ++k;
        if (name_at(text, k, "script") || name_at(text, k, "style") || name_at(text, k, "template")) return q;
    }
    return npos;
}

}  // namespace

namespace {

// The contents [from, to) to take out, in order.
std::vector<std::pair<size_t, size_t>> raw_text_contents(std::string_view text) {
    std::vector<std::pair<size_t, size_t>> cuts;
    const size_t last_open = last_raw_text_open(text);
    if (last_open == npos) return cuts;
    // Tokens are read the way the block scanner reads them, so that a start tag is found only where
    // the scanner would find one (not inside a comment, a declaration or another tag).
    const Source s(text);
    size_t pos = 0;
    while (pos <= last_open) {
        const size_t q = s.find_lt(pos);
        if (q == npos || q > last_open) break;
        const TokenAt tok = token_at(s, q);
        pos = tok.end;
        if (tok.kind != TokenAt::Kind::Tag || tok.tag->closing) continue;
        const std::string_view name = raw_text_name(s, *tok.tag);
        if (name.empty()) continue;
        const size_t close = find_end_tag_text(text, name, tok.end);
        const size_t content_end = close == npos ? text.size() : close;
        if (content_end == tok.end) continue;
        cuts.emplace_back(tok.end, content_end);
        pos = content_end;
    }
    return cuts;
}

}  // namespace

bool empty_raw_text_elements(std::string_view text, std::string& out) {
    const auto cuts = raw_text_contents(text);
    if (cuts.empty()) return false;
    out.reserve(text.size());
    size_t copied = 0;
    for (const auto& [from, to] : cuts) {
        out.append(text.substr(copied, from - copied));
        copied = to;
    }
    out.append(text.substr(copied));
    return true;
}

void empty_raw_text_elements_in_place(std::string& text) {
    const auto cuts = raw_text_contents(text);
    if (cuts.empty()) return;
    size_t kept = 0, copied = 0;
    auto keep = [&](size_t to) {
        if (kept != copied) std::memmove(text.data() + kept, text.data() + copied, to - copied);
        kept += to - copied;
    };
    for (const auto& [from, to] : cuts) {
        keep(from);
        copied = to;
    }
    keep(text.size());
    text.resize(kept);
}

}  // namespace brevora::text::html::detail
