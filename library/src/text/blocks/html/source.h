// Internal to the HTML reader: a text being scanned, with memoised forward searches, and a link to
// the tag index of the document it is a slice of. Every scan of the reader goes through a Source so
// that repeated searches (for a '>' that never comes, for the end of a processing instruction)
// cost each byte once per scan rather than once per '<'.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevora::text::html::detail {

class LazyTagIndex;

// The first hit of a pattern at or after the last start stays the answer for every later start up
// to that hit.
class ForwardFind {
public:
    size_t find(std::string_view text, std::string_view pattern, size_t from) const;

private:
    mutable size_t from_ = std::string_view::npos;
    mutable size_t hit_ = std::string_view::npos;
};

class Source {
public:
    explicit Source(std::string_view text, const LazyTagIndex* index = nullptr, size_t base = 0);

    std::string_view text() const { return text_; }
    size_t size() const { return text_.size(); }
    char operator[](size_t i) const { return text_[i]; }

    // The tag index of the whole document and this slice's offset in it (null when not indexed).
    const LazyTagIndex* index() const { return index_; }
    size_t base() const { return base_; }

    // [begin, end) of this text, keeping the link to the index.
    Source slice(size_t begin, size_t end) const { return Source(text_.substr(begin, end - begin), index_, base_ + begin); }

    // First position at or after `from` of '<' / '>' / "-->" / "]]>" / "?>"; npos when none.
    size_t find_lt(size_t from) const;
    size_t find_gt(size_t from) const { return gt_.find(text_, ">", from); }  // memchr inside
    size_t find_comment_end(size_t from) const { return comment_.find(text_, "-->", from); }
    size_t find_cdata_end(size_t from) const { return cdata_.find(text_, "]]>", from); }
    size_t find_pi_end(size_t from) const { return pi_.find(text_, "?>", from); }
    // What the quote-aware reading of tags may still walk over (limits::HTML_QUOTED_TAG_WALK_*):
    // a walk is allowed while any is left, and charged once done.
    bool quoted_walk_allowed() const { return quoted_walk_left_ > 0; }
    void charge_quoted_walk(size_t bytes) const { quoted_walk_left_ -= std::min(bytes, quoted_walk_left_); }
    size_t quoted_walk_left() const { return quoted_walk_left_; }
    size_t find_quote(char quote, size_t from) const {
        return quote == '"' ? double_quote_.find(text_, "\"", from) : single_quote_.find(text_, "'", from);
    }

private:
    std::string_view text_;
    const LazyTagIndex* index_;
    size_t base_;
    ForwardFind gt_, comment_, cdata_, pi_, double_quote_, single_quote_;
    mutable size_t quoted_walk_left_;
};

// A tag read at a '<' (see parse_tag_at in tags.h).
struct ParsedTag {
    std::string name;  // ASCII lower case, never empty
    size_t end = 0;    // just after the closing '>'
    bool closing = false;
    bool is_void = false;
    uint8_t id = 0xFF;  // the name's id among the names the reader knows (names.h), else 0xFF
};

// The end of "<!-->" or "<!--->" at `open`, whole empty comments as browsers read them; none for
// another comment, which ends just after the first "-->" after its "<!--".
std::optional<size_t> empty_comment_end(std::string_view text, size_t open);

std::optional<ParsedTag> parse_tag(const Source& s, size_t pos);
std::optional<size_t> skip_markup(const Source& s, size_t pos);

// The same tag without a copy of its name, for the scans that tell tags apart by their name's id:
// the name stands at [name_begin, name_end) as written.
struct TagHead {
    size_t name_begin = 0, name_end = 0;
    size_t end = 0;
    bool closing = false;
    bool is_void = false;
    uint8_t id = 0xFF;
};
std::optional<TagHead> read_tag(const Source& s, size_t pos);
// Whether the name of a tag read from `s` is `lower_name` (ASCII lower case).
bool tag_name_is(const Source& s, const TagHead& tag, std::string_view lower_name);

// True when the '<' at `pos` opens a tag, a letter right after it (or after "</"), that the end of
// the text cuts before its '>': a browser shows none of it.
bool tag_cut_by_end(const Source& s, size_t pos);

// The first tag that starts at or after `from`, with the position of its '<'; a '<' that opens no
// tag is passed over as text. Nothing once no tag is left.
struct FoundTag {
    size_t at = 0;
    ParsedTag tag;
};
std::optional<FoundTag> next_tag(const Source& s, size_t from);

// What stands at a '<' at `pos`: markup (a comment, CDATA, a declaration, a processing
// instruction), a tag, or neither, a '<' of text. `end` is just past the markup or the tag, or
// just past the '<'.
struct TokenAt {
    enum class Kind : uint8_t { Markup, Tag, Text };
    Kind kind = Kind::Text;
    size_t end = 0;
    std::optional<TagHead> tag;  // with Kind::Tag
};
// Inline: the tag index reads every token of a page through it.
inline TokenAt token_at(const Source& s, size_t pos) {
    // Markup opens "<!" or "<?"; most '<' open a tag and need no call to tell.
    const char after = pos + 1 < s.size() ? s[pos + 1] : '\0';
    if (after == '!' || after == '?')
        if (auto m = skip_markup(s, pos)) return TokenAt{TokenAt::Kind::Markup, *m, std::nullopt};
    auto t = read_tag(s, pos);
    if (!t) return TokenAt{TokenAt::Kind::Text, pos + 1, std::nullopt};
    return TokenAt{TokenAt::Kind::Tag, t->end, t};
}

}  // namespace brevora::text::html::detail
