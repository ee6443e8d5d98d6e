// Renderings between the body kinds: HTML to plain text and text to HTML. The plain-text form of
// HTML keeps character references as written; the e-mail reader decodes them once.
#include <array>

#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime {

namespace {

// Only ASCII white space counts here, so the UTF-8 bytes of a no-break space pass through as text
// and are not collapsed.
bool html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Offset of `needle` (lower-case ASCII) in `s` from `from`, ignoring ASCII case; npos if absent.
size_t ifind(std::string_view s, std::string_view needle, size_t from) {
    while (from < s.size()) {
        size_t lt = s.find(needle[0], from);
        // The first byte is looked up without folding case, so a needle has to begin with a
        // character that has none, as "</script" does. The length test ends the search once the
        // rest of `s` is too short to hold the needle.
        if (lt == std::string_view::npos || s.size() - lt < needle.size()) return std::string_view::npos;
        size_t k = 1;
        while (k < needle.size() && ascii_lower(s[lt + k]) == needle[k]) ++k;
        if (k == needle.size()) return lt;
        from = lt + 1;
    }
    return std::string_view::npos;
}

// 0: inline; 1: a line break; 2: a paragraph break.
int break_of(std::string_view name) {
    static constexpr std::array<std::string_view, 12> PARAGRAPH = {
        "p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote", "pre", "table", "ul", "ol"};
    static constexpr std::array<std::string_view, 22> LINE = {
        "br",     "div",  "li",      "tr",     "dt",      "dd",   "hr",     "section",
        "article", "header", "footer", "nav", "address", "form", "fieldset", "figure",
        "main",   "aside", "dl",     "center", "caption", "title"};
    for (auto n : PARAGRAPH)
        if (name == n) return 2;
    for (auto n : LINE)
        if (name == n) return 1;
    return 0;
}

// Collapses white space by delaying it: a run of blanks only sets space_, and a single space is
// written when the next character arrives. Blanks at the start or on either side of a line break
// therefore vanish, so "a  <br> b" becomes "a\nb".
class TextOut {
public:
    void text(char c) {
        if (space_ && !out_.empty() && out_.back() != '\n') out_.push_back(' ');
        space_ = false;
        out_.push_back(c);
    }
    void space() { space_ = true; }
    // Tops up the newlines already at the end to `n` instead of adding `n` more. After "</p>" has
    // left two, a following "<p>" counts two and adds none. Breaks before the first text are
    // dropped.
    void line_break(int n) {
        space_ = false;
        while (!out_.empty() && out_.back() == ' ') out_.pop_back();
        if (out_.empty()) return;
        size_t have = 0;
        for (size_t k = out_.size(); k > 0 && out_[k - 1] == '\n'; --k) ++have;
        for (; have < static_cast<size_t>(n); ++have) out_.push_back('\n');
    }
    std::string finish() {
        std::string_view t = mail::mime::detail::trim(out_);
        return std::string(t);
    }

private:
    std::string out_;
    bool space_ = false;
};

}  // namespace

std::string html_to_text(std::string_view s) {
    TextOut out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c != '<') {
            if (html_space(c)) out.space();
            else out.text(c);
            ++i;
            continue;
        }
        if (s.substr(i, 4) == "<!--") {
            // The search starts behind the opening dashes, so those of "<!-->" cannot also close
            // the comment. A comment without an end swallows the rest of the input.
            size_t close = s.find("-->", i + 4);
            i = close == std::string_view::npos ? s.size() : close + 3;
            continue;
        }
        size_t j = i + 1;
        const bool closing = j < s.size() && s[j] == '/';
        if (closing) ++j;
        // A tag needs a letter or digit right after "<" or "</", while "!" and "?" count only
        // without the slash. In "a < b" the blank fails this test, so the "<" is kept.
        if (j >= s.size() || !(name_char(s[j]) || (!closing && (s[j] == '!' || s[j] == '?')))) {
            out.text('<');  // a lone "<" is text
            ++i;
            continue;
        }
        size_t nb = j;
        while (j < s.size() && name_char(s[j])) ++j;
        // Lower-cased because the comparisons below and in break_of are exact. For "<!DOCTYPE
        // html>" the name is empty, so the declaration is dropped without a break.
        std::string name = ascii_lower(s.substr(nb, j - nb));
        size_t gt = s.find('>', j);
        i = gt == std::string_view::npos ? s.size() : gt + 1;
        // Without this skip, script code and style rules would show up as text.
        if (!closing && (name == "script" || name == "style" || name == "head")) {
            // Their content is not text: skip to the matching end tag, or to the end.
            std::string end_tag = "</" + name;
            // end_tag has no ">", so "</SCRIPT >" is found as well; the real end of that tag is
            // looked up afterwards.
            size_t e = ifind(s, end_tag, i);
            if (e == std::string_view::npos) {
                i = s.size();
            } else {
                size_t g = s.find('>', e);
                i = g == std::string_view::npos ? s.size() : g + 1;
            }
            continue;
        }
        // Opening and closing tags both break. In "<p>a</p><p>b</p>" the first tag meets empty
        // output, "</p>" writes two newlines and the next "<p>" adds none, giving "a\n\nb" once
        // finish() has trimmed the end.
        if (int b = break_of(name)) out.line_break(b);
    }
    return out.finish();
}

// Escapes one character at a time, so an "&amp;" already in the text becomes "&amp;amp;" and is
// displayed as it was written. A '\r' is copied unchanged beside the "<br>".
std::string text_to_html(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br>"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace brevora::mail::mime
