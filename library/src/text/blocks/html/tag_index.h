// Internal to the HTML reader: the tags of a whole document as the search for a matching end tag
// sees them when it scans from the start, with per-name running depths. It answers "where does
// the element whose content starts here end" without rescanning the rest of the page, which is
// what keeps pages full of unclosed p and li elements linear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace brevora::text::html::detail {

class Source;

class TagIndex {
public:
    static constexpr uint32_t NONE = UINT32_MAX;
    // Positions are kept in 32 bits; longer texts are not indexed (searches then scan).
    static constexpr size_t MAX_TEXT = UINT32_MAX - 1;

    // Tokenizes the whole text from position 0 (tags and skipped markup).
    explicit TagIndex(std::string_view text);

    // The id of a name whose element ends are indexed, or -1. (Every known name is indexed.)
    static int name_id(std::string_view lower_name);

    // True when a scan reaching the '<' at absolute position q reads the same tokens as the scan
    // from the start (q lies inside no token).
    bool synced(size_t q) const;

    // The matching end of an element of name `id` for a scan synced at absolute position q,
    // with `depth` elements open, inside the slice ending at absolute `limit`.
    struct Answer {
        enum class Kind { Found, NotFound, ScanFrom } kind;
        size_t pos;     // Found: the end tag's end; ScanFrom: where a direct scan must go on
        int64_t depth;  // ScanFrom: the depth open there
    };
    Answer matching_end(int id, size_t q, int64_t depth, size_t limit) const;

    // The tags [first, last) of the slice [begin, end) (absolute positions) when a scan of that
    // slice alone (next_tag from its start) reads exactly them; none when it could read others:
    // markup in it, a token cut by one of its ends, or a tag whose quoted attribute value never
    // closes before it (from there on a scan of the whole text reads tags its own way).
    std::optional<std::pair<size_t, size_t>> tags_of_slice(size_t begin, size_t end) const;
    struct TagAt {
        size_t at, end;
        uint8_t id;
        bool closing, is_void;
    };
    TagAt tag(size_t k) const {
        return TagAt{starts_[k], ends_[k], ids_[k], (flags_[k] & CLOSING) != 0, (flags_[k] & IS_VOID) != 0};
    }

private:
    struct Events {
        std::vector<uint32_t> tok;    // token index of each start (+1) or end (-1) tag of the name
        std::vector<int32_t> prefix;  // running depth after the event
        std::vector<uint32_t> drop;   // next event whose running depth is one lower
        uint32_t first_drop = NONE;   // first event whose running depth is -1
        bool built = false;           // made on the first search for the name's end
    };
    enum : uint8_t { CLOSING = 1, IS_VOID = 2, MARKUP = 4 };
    std::vector<uint32_t> starts_, ends_;
    std::vector<uint8_t> ids_, flags_;  // per token: the tag's name id, and what it is
    size_t first_walk_failure_ = SIZE_MAX;
    std::vector<uint32_t> markup_tokens_;  // the tokens that are markup, in order: a page has few
    // Each name's events, made when its first end is searched for: most of a page's tags are
    // inline ones (a, code, span) whose ends no search asks for.
    mutable std::vector<Events> events_;
    // Where the last searches ended: the scans ask at growing positions, so searches start there.
    mutable size_t token_hint_ = 0;
    mutable std::vector<size_t> event_hints_;

    size_t first_token_at_or_after(size_t q) const;
    const Events& events_of(uint8_t id) const;
};

// The tag index of a text, built on first use: well-formed pages find their end tags close by and
// never need it; the first search that runs long builds it for the rest of the call.
class LazyTagIndex {
public:
    explicit LazyTagIndex(std::string_view text) : text_(text) {}
    // Null when the text is too long to index.
    const TagIndex* get() const;
    bool built() const { return index_ != nullptr; }

private:
    std::string_view text_;
    mutable std::unique_ptr<TagIndex> index_;
};

// A text together with its (lazy) tag index, for the entry points that scan a whole text.
class TagIndexed {
public:
    explicit TagIndexed(std::string_view text);
    TagIndexed(const TagIndexed&) = delete;
    TagIndexed& operator=(const TagIndexed&) = delete;
    const Source& source() const { return *source_; }

private:
    LazyTagIndex index_;
    std::unique_ptr<Source> source_;
};

}  // namespace brevora::text::html::detail
