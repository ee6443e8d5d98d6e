#include "text/blocks/html/tags.h"

#include <cstring>
#include <vector>

#include "text/blocks/html/names.h"
#include "text/blocks/html/tag_index.h"
#include "text/text_ops.h"

namespace brevora::text::html {

namespace detail {

namespace {

// A search that has read this many bytes without an answer switches to the document's index, which
// every later search then uses at once. The index pays for itself early: once built, the tags of
// tables and the text of every later block are taken from it instead of being read again, so a
// page whose elements run past a few hundred bytes is cheaper with it.
constexpr size_t DIRECT_SCAN_BUDGET = 512;

// Scans tag by tag from `pos` as the matching-end search does. Once the scan has run long, it
// switches to the index as soon as it reaches a position where it reads the same tokens as the index.
std::pair<bool, size_t> scan_matching(const Source& s, size_t pos, std::string_view name, int64_t depth, bool use_index) {
    const TagIndex* ix = nullptr;
    // A known name is told by its id.
    const uint8_t name_id = lookup_name(name);
    int id = use_index && s.index() ? TagIndex::name_id(name) : -1;
    const size_t start = pos;
    const size_t n = s.size();
    while (pos < n) {
        size_t q = s.find_lt(pos);
        if (q == npos) break;
        if (id >= 0 && !ix && (q - start > DIRECT_SCAN_BUDGET || s.index()->built())) {
            ix = s.index()->get();
            if (!ix) id = -1;
        }
        if (ix && ix->synced(s.base() + q)) {
            auto a = ix->matching_end(id, s.base() + q, depth, s.base() + n);
            if (a.kind == TagIndex::Answer::Kind::Found) return {true, a.pos - s.base()};
            if (a.kind == TagIndex::Answer::Kind::NotFound) return {false, n};
            // The last token is cut by the slice's end: read the rest directly.
            return scan_matching(s, a.pos - s.base(), name, a.depth, false);
        }
        const TokenAt token = token_at(s, q);
        pos = token.end;
        if (token.kind == TokenAt::Kind::Tag &&
            (name_id != UNKNOWN_NAME ? token.tag->id == name_id : tag_name_is(s, *token.tag, name))) {
            if (token.tag->closing) {
                if (--depth == 0) return {true, token.end};
            } else if (!token.tag->is_void) {
                ++depth;
            }
        }
    }
    return {false, n};
}

// Whether a start tag `tag` ends the open block element `block` (when nothing is open inside it).
bool start_tag_closes(std::string_view block, const ParsedTag& tag) {
    if (block == "p") return name_roles(tag.id) & CLOSES_P;
    if (block == "li") return tag.name == "li";
    if (block == "dt" || block == "dd") return tag.name == "dt" || tag.name == "dd";
    if (block == "option") return tag.name == "option" || tag.name == "optgroup";
    return false;
}

}  // namespace

std::pair<bool, size_t> matching_tag_end(const Source& s, size_t pos, std::string_view name) {
    if (pos >= s.size()) return {false, s.size()};
    return scan_matching(s, pos, name, 1, true);
}

size_t block_end(const Source& s, size_t pos, std::string_view name) {
    auto [found, end] = matching_tag_end(s, pos, name);
    if (found) return end;
    // Implied end. Elements opened inside the block are tracked so that their own end tags do not
    // end it; the stack is searched from the top, so each entry is popped at most once.
    std::vector<std::string> open;
    const size_t n = s.size();
    size_t i = pos;
    while (auto tag = next_tag(s, i)) {
        const size_t q = tag->at;
        ParsedTag& t = tag->tag;
        if (t.closing) {
            size_t k = open.size();
            while (k > 0 && open[k - 1] != t.name) --k;
            if (k == 0) return q;
            open.resize(k - 1);
        } else {
            if (open.empty() && start_tag_closes(name, t)) return q;
            if (!t.is_void && !(name_roles(t.id) & NEVER_PUSHED)) open.push_back(std::move(t.name));
        }
        i = t.end;
    }
    return n;
}

size_t head_end(const Source& s, size_t pos) {
    // What a head holds: elements whose text is no content (passed over to their end tag), and
    // void ones.
    static constexpr std::string_view WITH_TEXT[] = {"title", "script", "style", "noscript", "noframes", "template"};
    static constexpr std::string_view VOID[] = {"meta", "link", "base", "basefont", "bgsound", "head"};
    auto among = [](std::string_view name, const auto& names) {
        for (std::string_view n : names)
            if (n == name) return true;
        return false;
    };
    std::string_view t = s.text();
    const size_t n = t.size();
    size_t i = pos;
    while (i < n) {
        const char c = t[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            ++i;
            continue;
        }
        if (c != '<') return i;
        if (auto m = skip_markup(s, i)) {
            i = *m;
            continue;
        }
        auto tag = parse_tag(s, i);
        if (!tag) return tag_cut_by_end(s, i) ? n : i;
        if (tag->closing) {
            if (tag->name == "head") return tag->end;
            if (tag->name == "body" || tag->name == "html" || tag->name == "br") return i;
            i = tag->end;  // any other end tag is ignored there
        } else if (among(tag->name, WITH_TEXT)) {
            const size_t m = find_end_tag_text(t, tag->name, tag->end);
            const size_t gt = m == npos ? npos : s.find_gt(m + 2 + tag->name.size());
            i = gt == npos ? n : gt + 1;
        } else if (among(tag->name, VOID)) {
            i = tag->end;
        } else {
            return i;
        }
    }
    return n;
}

size_t find_end_tag_text(std::string_view text, std::string_view name, size_t from) {
    while (from < text.size()) {
        size_t q = text.find("</", from);
        if (q == npos) return npos;
        size_t k = q + 2;
        if (text.size() - k >= name.size()) {
            bool eq = true;
            for (size_t j = 0; j < name.size() && eq; ++j) {
                char c = text[k + j];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                eq = c == name[j];
            }
            if (eq) return q;
        }
        from = q + 1;
    }
    return npos;
}

}  // namespace detail

namespace {

// The first "<!--" at or after `from`, or npos. Found from its '!', which is rare in a page, where a
// search from each '<' would stop at every tag.
size_t find_comment_open(std::string_view text, size_t from) {
    for (size_t k = from + 1; k + 3 <= text.size();) {
        const void* p = std::memchr(text.data() + k, '!', text.size() - k);
        if (!p) break;
        k = static_cast<size_t>(static_cast<const char*>(p) - text.data());
        if (k + 3 > text.size()) break;
        if (text[k - 1] == '<' && text[k + 1] == '-' && text[k + 2] == '-') return k - 1;
        ++k;
    }
    return std::string_view::npos;
}

// Hands `keep` each stretch [from, to) of `text` outside its comments, in order. Every search reads
// at or after the stretch it hands on.
template <typename Keep>
void kept_stretches(std::string_view text, Keep&& keep) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = find_comment_open(text, i);
        keep(i, open == std::string_view::npos ? text.size() : open);
        if (open == std::string_view::npos) break;
        if (auto e = detail::empty_comment_end(text, open)) {
            i = *e;
            continue;
        }
        size_t close = text.find("-->", open + 4);
        if (close == std::string_view::npos) break;
        i = close + 3;
    }
}

}  // namespace

std::string remove_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    kept_stretches(text, [&](size_t from, size_t to) { out.append(text.substr(from, to - from)); });
    return out;
}

void remove_comments_in_place(std::string& text) {
    // What is kept moves down over the comments before it: a kept stretch lands at or before where
    // it stood, and the searches read only after it, so no byte is overwritten before it is read.
    const std::string_view t = text;
    size_t kept = 0;
    kept_stretches(t, [&](size_t from, size_t to) {
        if (kept != from) std::memmove(text.data() + kept, t.data() + from, to - from);
        kept += to - from;
    });
    text.resize(kept);
}

std::optional<ParsedTag> parse_tag_at(std::string_view text, size_t pos) {
    return text::html::detail::parse_tag(text::html::detail::Source(text), pos);
}

std::optional<size_t> skip_non_element_markup(std::string_view text, size_t pos) {
    return text::html::detail::skip_markup(text::html::detail::Source(text), pos);
}

std::pair<bool, size_t> find_matching_tag_end(std::string_view text, size_t pos, std::string_view name) {
    return text::html::detail::matching_tag_end(text::html::detail::Source(text), pos, name);
}

size_t find_block_end(std::string_view text, size_t pos, std::string_view name) {
    return text::html::detail::block_end(text::html::detail::Source(text), pos, name);
}

}  // namespace brevora::text::html
