/*
 * Recovers the words of SVG drawings with one forward scan over the raw markup, without building a
 * tree. The scan cuts the page at each '<', reads the tag there and tracks nesting with two depth
 * counters. Text inside an open text element gathers in `para`, which is folded into `paragraphs`
 * when that element ends. When the outermost svg closes, the page so far and then those paragraphs
 * go to `out`, so the original markup is kept unchanged around the additions. A separate test
 * tells pictures by declared type or leading bytes.
 */
#include "formats/epub/svg_text.h"

#include "base/ascii.h"

namespace brevora::epub::svg_text {

namespace {

constexpr size_t NONE = std::string_view::npos;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Only `a` is folded, so `b` must already be lower case: the textPath element is matched below as
// "textpath".
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != b[i]) return false;
    return true;
}

// Just past the '>' ending the tag whose '<' is at `at`, quoted attribute values passed over
// whole; NONE when the page ends first.
size_t tag_end(std::string_view s, size_t at) {
    // Holds the quote character that is open, or 0 outside a value, so in `<text id="a>b">` the
    // first '>' is passed over.
    char quote = 0;
    for (size_t i = at + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return NONE;
}

struct Tag {
    std::string_view local;  // the name without its prefix
    std::string_view attributes;
    bool closing = false;
    bool empty = false;  // "<name ... />"
};

// Needs at least "<>", which `tag_end` guarantees; a shorter view would wrap the length.
// "</svg:text >" gives closing set, local "text" and attributes " ".
Tag read_tag(std::string_view tag) {  // from "<" to ">" inclusive
    Tag t;
    std::string_view body = tag.substr(1, tag.size() - 2);
    if (!body.empty() && body.front() == '/') {
        t.closing = true;
        body.remove_prefix(1);
    }
    // The slash goes before the name is measured, otherwise "<svg/>" would be named "svg/".
    if (!body.empty() && body.back() == '/') {
        t.empty = true;
        body.remove_suffix(1);
    }
    size_t n = 0;
    while (n < body.size() && !is_space(body[n])) ++n;
    std::string_view name = body.substr(0, n);
    if (size_t colon = name.rfind(':'); colon != NONE) name.remove_prefix(colon + 1);
    t.local = name;
    t.attributes = body.substr(n);
    return t;
}

// Whether the attributes set "x" or "y" (a prefixed name does not count).
bool sets_position(std::string_view attrs) {
    // Walks name by name and jumps over values, so `class="x y"` does not count, nor does
    // `dx="3"`, whose whole name is compared.
    size_t i = 0;
    while (i < attrs.size()) {
        while (i < attrs.size() && is_space(attrs[i])) ++i;
        const size_t start = i;
        while (i < attrs.size() && !is_space(attrs[i]) && attrs[i] != '=') ++i;
        const std::string_view name = attrs.substr(start, i - start);
        if (name == "x" || name == "y") return true;
        while (i < attrs.size() && is_space(attrs[i])) ++i;
        if (i < attrs.size() && attrs[i] == '=') {
            ++i;
            while (i < attrs.size() && is_space(attrs[i])) ++i;
            if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
                const size_t close = attrs.find(attrs[i], i + 1);
                i = close == NONE ? attrs.size() : close + 1;
            } else {
                while (i < attrs.size() && !is_space(attrs[i])) ++i;
            }
        }
        if (i == start) ++i;  // a stray character: step over it
    }
    return false;
}

// CDATA is literal while `para` holds markup, so "a<b & c" must become "a&lt;b &amp; c" to read
// the same once it stands in a paragraph.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else out.push_back(c);
    }
}

// `at` must not exceed the size of `s`, or the subtraction wraps.
bool starts_with_at(std::string_view s, size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() && s.substr(at, prefix.size()) == prefix;
}

}  // namespace

std::optional<std::string> with_svg_text(std::string_view page) {
    if (page.find("svg") == NONE && page.find("SVG") == NONE) return std::nullopt;
    std::string out;
    std::string paragraphs;  // those of the <svg> element open now
    std::string para;
    bool found = false;
    size_t svg_depth = 0, text_depth = 0;
    size_t copied = 0;  // the page is in `out` up to here
    // The element's text on one line, its white space collapsed: a drawing's line breaks are where
    // its lines are placed, not in its text.
    auto end_paragraph = [&] {
        // `gap` is set only after a visible character and written only before the next one, which
        // drops white space at both ends: "  One \n two " becomes "<p>One two</p>". A blank
        // element adds nothing and leaves `found` alone.
        bool text = false, gap = false;
        for (char c : para) {
            if (is_space(c)) {
                gap = text;
                continue;
            }
            if (!text) paragraphs += "<p>";
            else if (gap) paragraphs.push_back(' ');
            paragraphs.push_back(c);
            text = true;
            gap = false;
        }
        if (text) {
            paragraphs += "</p>";
            found = true;
        }
        para.clear();
    };
    size_t i = 0;
    while (i < page.size()) {
        const size_t lt = page.find('<', i);
        const size_t stop = lt == NONE ? page.size() : lt;
        if (text_depth) para.append(page.substr(i, stop - i));
        if (lt == NONE) break;
        size_t next;
        // Comments and CDATA are tested before the general "<!" case because they may contain '>',
        // where that case would stop too early.
        if (starts_with_at(page, lt, "<!--")) {
            const size_t close = page.find("-->", lt + 4);
            next = close == NONE ? NONE : close + 3;
        } else if (starts_with_at(page, lt, "<![CDATA[")) {
            const size_t close = page.find("]]>", lt + 9);
            if (close != NONE && text_depth) append_escaped(para, page.substr(lt + 9, close - lt - 9));
            next = close == NONE ? NONE : close + 3;
        } else if (lt + 1 < page.size() && (page[lt + 1] == '?' || page[lt + 1] == '!')) {
            const size_t close = page.find('>', lt + 2);
            next = close == NONE ? NONE : close + 1;
        } else {
            next = tag_end(page, lt);
            if (next == NONE) break;
            const Tag tag = read_tag(page.substr(lt, next - lt));
            if (iequals(tag.local, "svg")) {
                if (!tag.closing && !tag.empty) {
                    ++svg_depth;
                } else if (tag.closing && svg_depth && --svg_depth == 0) {
                    // A text element still open when its drawing closes is finished here, so its
                    // words stay with this drawing and later page text is not gathered.
                    if (text_depth) end_paragraph();
                    text_depth = 0;
                    // The paragraphs go after the closing tag, since the reader skips everything
                    // inside. `<svg><text>A</text></svg>B` becomes
                    // `<svg><text>A</text></svg><p>A</p>B`, the final B coming from the tail copy.
                    out.append(page.substr(copied, next - copied));
                    out += paragraphs;
                    paragraphs.clear();
                    copied = next;
                }
            } else if (svg_depth && iequals(tag.local, "text")) {
                if (tag.closing) {
                    // Nested text elements share one paragraph, ended by the outermost closing
                    // tag; a stray closing tag leaves the depth at zero.
                    if (text_depth && --text_depth == 0) end_paragraph();
                } else if (!tag.empty) {
                    ++text_depth;
                }
            } else if (text_depth && !tag.closing && (iequals(tag.local, "tspan") || iequals(tag.local, "textpath"))) {
                // Two positioned spans holding "One" and "Two" give "One Two", while unpositioned
                // "Hel" and "lo" stay joined as "Hello".
                if (sets_position(tag.attributes) && !para.empty() && !is_space(para.back())) para.push_back(' ');
            }
        }
        // An unterminated construct ends the scan; the rest of the page is still copied below.
        if (next == NONE) break;
        i = next;
    }
    if (text_depth) end_paragraph();
    if (!found) return std::nullopt;
    out.append(page.substr(copied));
    // Paragraphs remain here only if a drawing is still open, because each outermost close clears
    // them.
    if (!paragraphs.empty()) {
        // The page ends inside an <svg>: close it, or the reader would pass over the text too.
        for (; svg_depth; --svg_depth) out += "</svg>";
        out += paragraphs;
    }
    return out;
}

// The declared type can only settle a yes; an SVG or non-image type still has its bytes examined,
// so a JPEG declared as XHTML is recognised.
bool is_raster_picture(std::string_view media_type, std::string_view bytes) {
    const std::string type = ascii_lower(media_type);
    if (type.starts_with("image/") && !type.starts_with("image/svg")) return true;
    auto starts = [&](std::string_view magic) { return bytes.starts_with(magic); };
    using namespace std::string_view_literals;
    // The `sv` suffix keeps the NUL bytes in the TIFF signatures, which a plain literal would
    // lose. RIFF also wraps audio and video, hence the look at bytes 8 to 11.
    return starts("\xFF\xD8\xFF"sv) || starts("\x89PNG\r\n\x1A\n"sv) || starts("GIF87a"sv) || starts("GIF89a"sv) ||
           (starts("RIFF"sv) && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") || starts("II*\0"sv) ||
           starts("MM\0*"sv);
}

}  // namespace brevora::epub::svg_text
