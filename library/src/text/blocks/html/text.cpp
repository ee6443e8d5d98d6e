#include "text/blocks/html/text.h"

#include <algorithm>
#include <cstring>

#include "codecs/byte_scan.h"
#include "codecs/encoding/entities.h"
#include "text/blocks/html/names.h"
#include "text/blocks/html/tables.h"
#include "text/blocks/html/tag_index.h"
#include "text/blocks/html/tags.h"
#include "codecs/unicode.h"
#include "text/text_ops.h"

namespace brevora::text::html {

namespace {

// What tags and source line breaks leave in stripped text.
enum class Breaks {
    None,    // nothing: inline and block tags alike, source line breaks kept
    Blocks,  // block tags a line break (cells a space), source line breaks kept
    Items,   // li tags a line break, other block tags and source line breaks a space
    Spaces,  // block tags and source line breaks a space: one line
};

const uint8_t TD = text::html::detail::lookup_name("td"), TH = text::html::detail::lookup_name("th"),
              LI = text::html::detail::lookup_name("li");

// What a tag of the name `id` leaves in stripped text, or 0. Every element the scanner treats as a
// block of its own or as a line break in loose text keeps its words apart from its neighbours': a
// table cell (met outside the table renderer) by a space, so that a row stays on one line, every
// other one by a line break. Inline elements (span, a, b, code, ...) leave nothing, so their words
// join.
[[gnu::always_inline]] inline char separator_of(uint8_t id, Breaks breaks) {
    if (breaks == Breaks::None) return 0;
    if (!(text::html::detail::name_roles(id) & (text::html::detail::BLOCK | text::html::detail::BREAKS_LOOSE))) return 0;
    if (breaks == Breaks::Items) return id == LI ? '\n' : ' ';
    if (breaks == Breaks::Spaces) return ' ';
    return id == TD || id == TH ? ' ' : '\n';
}

std::string strip(const text::html::detail::Source& html, Breaks breaks) {
    // What is kept is never longer than the text: each stretch of text is copied once, and a tag or
    // markup leaves at most one byte. It is written in place, without a length check per stretch,
    // with room for a short stretch to be copied as 32 bytes.
    constexpr size_t SHORT = 32;
    std::string out(html.size() + SHORT, '\0');
    char* w = out.data();
    std::string_view t = html.text();
    const char* const text_end = t.data() + t.size();
    const bool one_line = breaks == Breaks::Items || breaks == Breaks::Spaces;
    // A line break in HTML source is white space; only the tags decide where a line ends.
    auto copy = [&w, one_line, text_end](std::string_view text) {
        if (text.empty()) return;  // between two tags, as most are
        if (text.size() <= SHORT && static_cast<size_t>(text_end - text.data()) >= SHORT) copy_short32(w, text.data(), text.size());
        else std::memcpy(w, text.data(), text.size());
        char* const e = w + text.size();
        // The texts between tags are short: an inline search, not a library call for each.
        if (one_line)
            for (char* p = w; (p = const_cast<char*>(find_byte(p, e, '\n'))); ++p) *p = ' ';
        w = e;
    };
    // Where the document's tag index lists the tags a scan of this text would read, they are taken
    // from it instead of being read again. What lies between them is text, '<' included: a '<' that
    // opens no tag before a listed one is no tag cut by the end either, as the listed tag's '>' would
    // end it. After the last one, a '<' opening a tag that the end cuts ends the text, as in a scan.
    // A text without a '<' is all text (a cell, a short item): copied without asking the index.
    const bool no_lt = !find_byte(t.data(), t.data() + t.size(), '<');
    const text::html::detail::TagIndex* index = !no_lt && html.index() && html.index()->built() ? html.index()->get() : nullptr;
    if (no_lt) {
        copy(t);
    } else if (auto range = index ? index->tags_of_slice(html.base(), html.base() + html.size()) : std::nullopt) {
        size_t i = 0;
        for (size_t k = range->first; k < range->second; ++k) {
            const text::html::detail::TagIndex::TagAt tag = index->tag(k);
            copy(t.substr(i, tag.at - html.base() - i));
            if (char sep = separator_of(tag.id, breaks)) *w++ = sep;
            i = tag.end - html.base();
        }
        size_t end = t.size();
        for (size_t q = html.find_lt(i); q != npos; q = html.find_lt(q + 1))
            if (text::html::detail::tag_cut_by_end(html, q)) {
                end = q;
                break;
            }
        copy(t.substr(i, end - i));
    } else {
        size_t i = 0;
        while (i < t.size()) {
            size_t q = html.find_lt(i);
            if (q == npos) {
                copy(t.substr(i));
                break;
            }
            copy(t.substr(i, q - i));
            // Declarations, processing instructions (an inline picture's "<?xml ...?>") and CDATA are
            // no text, nor is a tag that the end of the text cuts.
            if (auto m = text::html::detail::skip_markup(html, q)) {
                i = *m;
                continue;
            }
            auto tag = text::html::detail::parse_tag(html, q);
            if (!tag) {
                if (text::html::detail::tag_cut_by_end(html, q)) break;
                *w++ = '<';
                i = q + 1;
                continue;
            }
            if (char sep = separator_of(tag->id, breaks)) *w++ = sep;
            i = tag->end;
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
    if (!find_byte(out.data(), out.data() + out.size(), '&')) return out;
    return text::html::decode_html_entities(out);
}

// The inline text of an element's inner HTML, or none when it is empty.
std::optional<std::string> inline_text(const text::html::detail::Source& inner, Breaks breaks) {
    std::string t = text::html::normalize_inline_text(strip(inner, breaks));
    if (t.empty()) return std::nullopt;
    return t;
}
}  // namespace

namespace detail {

std::optional<Source> inner_html(const Source& raw, std::string_view name) {
    // The start tag is told by its name where it stands, without a copy of it.
    auto tag = read_tag(raw, 0);
    if (!tag || tag->closing || !tag_name_is(raw, *tag, name)) return std::nullopt;
    // Last "</name" in any case; the name need not end there (for p it may be "</pre").
    std::string_view t = raw.text();
    size_t inner_end = t.size();
    size_t from = t.size();
    while (from >= 2) {
        size_t q = t.rfind("</", from - 2);
        if (q == npos) break;
        size_t k = q + 2;
        bool eq = t.size() - k >= name.size();
        for (size_t j = 0; eq && j < name.size(); ++j) {
            char c = t[k + j];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            eq = c == name[j];
        }
        if (eq) {
            inner_end = q;
            break;
        }
        from = q + 1;
    }
    size_t end = std::max(inner_end, tag->end);
    return raw.slice(tag->end, end);
}

std::vector<Source> tag_blocks(const Source& html, std::string_view name) {
    std::vector<Source> out;
    // The tags come from the page's tag index where it lists what a scan of this text reads (see
    // strip): every search below starts where a listed tag starts or ends, or at the end.
    const TagIndex* index = html.index() && html.index()->built() ? html.index()->get() : nullptr;
    const uint8_t id = lookup_name(name);
    if (auto range = index && id != UNKNOWN_NAME ? index->tags_of_slice(html.base(), html.base() + html.size()) : std::nullopt) {
        size_t i = 0;
        for (size_t k = range->first; k < range->second; ++k) {
            const TagIndex::TagAt t = index->tag(k);
            const size_t at = t.at - html.base();
            if (at < i) continue;
            if (!t.closing && t.id == id) {
                const size_t e = block_end(html, t.end - html.base(), name);
                out.push_back(html.slice(at, e));
                i = e;
            } else {
                i = t.end - html.base();
            }
        }
        return out;
    }
    size_t i = 0;
    while (auto tag = next_tag(html, i)) {
        const size_t q = tag->at;
        const ParsedTag& t = tag->tag;
        if (!t.closing && t.name == name) {
            size_t e = block_end(html, t.end, name);
            out.push_back(html.slice(q, e));
            i = e;
            continue;
        }
        i = t.end;
    }
    return out;
}

std::string strip_tags(const Source& html, bool line_breaks) { return strip(html, line_breaks ? Breaks::Blocks : Breaks::None); }

std::vector<text::html::HtmlBlock> list_blocks(const Source& raw, std::string_view name) {
    using K = text::html::HtmlBlockKind;
    auto inner = inner_html(raw, name);
    const Source& body = inner ? *inner : raw;
    const bool ordered = name == "ol";
    std::vector<text::html::HtmlBlock> out;
    std::vector<std::string> items;
    size_t number = 1;  // of the first item waiting
    auto flush_items = [&] {
        if (items.empty()) return;
        std::string t = text::join(items, "\n");
        items.clear();
        // One line per item mostly: the line breaks are found by search, not counted byte by byte.
        size_t lines = 1;
        for (const char *p = t.data(), *e = p + t.size(); (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)))); ++p) ++lines;
        out.push_back(text::html::HtmlBlock{std::move(t), ordered, K::List, 0, number});
        number += lines;
    };
    // What stands between the items: a paragraph of its own, in place.
    auto stray = [&](size_t from, size_t to) {
        if (to <= from) return;
        std::string t = text::html::normalize_inline_text(strip(body.slice(from, to), Breaks::Blocks));
        if (t.empty() || text::html::is_noise_text(t)) return;
        flush_items();
        out.push_back(text::html::HtmlBlock{std::move(t), false, K::Paragraph, 0});
    };
    size_t at = 0;
    for (const Source& li : tag_blocks(body, "li")) {
        const size_t li_at = li.base() - body.base();
        stray(at, li_at);
        at = li_at + li.size();
        auto in = inner_html(li, "li");
        if (!in) continue;
        if (auto t = inline_text(*in, Breaks::Items)) items.push_back(std::move(*t));
    }
    stray(at, body.size());
    flush_items();
    return out;
}

std::optional<std::string> block_content(const Source& raw, std::string_view name, text::html::HtmlBlockKind kind) {
    using K = text::html::HtmlBlockKind;
    switch (kind) {
        case K::Code: {
            auto inner = inner_html(raw, name);
            if (!inner) return std::nullopt;
            std::string t = text::html::normalize_code_text(strip_tags(*inner, false));
            if (t.empty()) return std::nullopt;
            return t;
        }
        case K::Table: return render_table(raw, "\n", 0);
        case K::List: {
            std::vector<std::string> items;
            for (const Source& li : tag_blocks(raw, "li")) {
                auto inner = inner_html(li, "li");
                if (!inner) continue;
                if (auto t = inline_text(*inner, Breaks::Items)) items.push_back(std::move(*t));
            }
            if (items.empty()) return std::nullopt;
            return text::join(items, "\n");
        }
        case K::Heading:
        case K::Paragraph: {
            auto inner = inner_html(raw, name);
            if (!inner) return std::nullopt;
            auto t = inline_text(*inner, kind == K::Heading ? Breaks::Spaces : Breaks::Blocks);
            if (!t || text::html::is_noise_text(*t)) return std::nullopt;
            return t;
        }
    }
    return std::nullopt;
}

}  // namespace detail

std::optional<std::string> extract_block_content(std::string_view raw, std::string_view name, HtmlBlockKind kind) {
    text::html::detail::TagIndexed indexed(raw);
    return text::html::detail::block_content(indexed.source(), name, kind);
}

std::optional<std::string_view> extract_inner_html(std::string_view raw, std::string_view name) {
    auto s = text::html::detail::inner_html(text::html::detail::Source(raw), name);
    if (!s) return std::nullopt;
    return s->text();
}

std::vector<std::string_view> extract_tag_blocks(std::string_view html, std::string_view name) {
    text::html::detail::TagIndexed indexed(html);
    std::vector<std::string_view> out;
    for (const auto& s : text::html::detail::tag_blocks(indexed.source(), name)) out.push_back(s.text());
    return out;
}

std::string strip_tags(std::string_view html, bool line_breaks) { return text::html::detail::strip_tags(text::html::detail::Source(html), line_breaks); }

std::string decode_html_entities(std::string_view text) {
    if (text.find('&') == npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t amp = text.find('&', i);
        if (amp == npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        // A ';' among the next 13 characters closes the reference (names of at most 12 characters).
        size_t semi = npos;
        size_t k = amp + 1;
        for (int chars = 0; chars < 13 && k < text.size(); ++chars) {
            if (text[k] == ';') {
                semi = k;
                break;
            }
            k += unicode::seq_len(static_cast<unsigned char>(text[k]));
        }
        if (semi == npos) {
            out.push_back('&');
            i = amp + 1;
            continue;
        }
        std::string_view name = text.substr(amp + 1, semi - amp - 1);
        bool resolved = true;
        if (const char c = encoding::predefined_entity(name)) out.push_back(c);
        else if (name == "#39") out.push_back('\'');
        else if (name == "nbsp") out.push_back(' ');
        else if (name == "bull") out.push_back('*');
        else if (name == "mdash" || name == "ndash" || name == "minus") out.push_back('-');
        else if (!name.empty() && name[0] == '#') {
            std::string r = encoding::resolve_entity(name);
            // Written back unchanged means it was no reference.
            if (r.size() == name.size() + 2 && r.front() == '&' && r.back() == ';' && r.compare(1, name.size(), name) == 0)
                resolved = false;
            else
                out.append(r);
        } else {
            resolved = encoding::append_named_entity(name, out);
        }
        if (!resolved) {
            out.push_back('&');
            i = amp + 1;
            continue;
        }
        i = semi + 1;
    }
    return out;
}

std::string normalize_inline_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // Mostly a line or two: searched inline, not by a library call per line.
        const char* const hit = find_byte(text.data() + i, text.data() + text.size(), '\n');
        const size_t nl = hit ? static_cast<size_t>(hit - text.data()) : npos;
        std::string_view line = text.substr(i, nl == npos ? npos : nl - i);
        if (nl != npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        i = nl == npos ? text.size() : nl + 1;
        // Each line is collapsed straight into the output. What character references gave (a "<b>"
        // written "&lt;b&gt;") is text like any other and stays as it is.
        const size_t mark = out.size();
        if (mark) out.push_back('\n');
        const size_t begin = out.size();
        unicode::append_collapsed_white_space(out, line);
        if (out.size() == begin) out.resize(mark);
    }
    return out;
}

std::string normalize_code_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Line by line as they are found, without a list of them; a CR before a line feed is white
    // space that the trimming takes.
    for (size_t start = 0; start < text.size();) {
        const char* const nl = find_byte(text.data() + start, text.data() + text.size(), '\n');
        const size_t end = nl ? static_cast<size_t>(nl - text.data()) : text.size();
        const std::string_view t = unicode::trim_end(text.substr(start, end - start));
        if (!t.empty()) {
            if (!out.empty()) out.push_back('\n');
            out.append(t);
        }
        start = end + 1;
    }
    // Mostly nothing is left to trim: the text goes out as it is, not copied.
    const std::string_view trimmed = unicode::trim(out);
    if (trimmed.size() == out.size()) return out;
    return std::string(trimmed);
}

}  // namespace brevora::text::html
