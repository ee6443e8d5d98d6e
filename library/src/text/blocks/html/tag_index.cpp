#include "text/blocks/html/tag_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "text/blocks/html/names.h"
#include "text/blocks/html/source.h"

namespace brevora::text::html::detail {

// Every known name is indexed: the reader asks for the ends of block elements, skipped elements and
// list items, all of them known names.
int TagIndex::name_id(std::string_view n) {
    uint8_t id = lookup_name(n);
    return id == UNKNOWN_NAME ? -1 : id;
}

TagIndex::TagIndex(std::string_view text) : events_(UNKNOWN_NAME), event_hints_(UNKNOWN_NAME, 0) {
    if (text.size() > MAX_TEXT) return;
    Source s(text);
    // Room for a tag every 16 bytes, more than most pages hold: the lists seldom grow by copying,
    // and what is left unused is never touched.
    const size_t room = text.size() / 16 + 16;
    starts_.reserve(room);
    ends_.reserve(room);
    ids_.reserve(room);
    flags_.reserve(room);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t q = s.find_lt(pos);
        if (q == std::string_view::npos) break;
        const size_t walk_left = s.quoted_walk_left();
        const TokenAt token = token_at(s, q);
        pos = token.end;
        if (token.kind == TokenAt::Kind::Text) {
            // A '<' whose quoted value ran to the end without a '>' after it: charged to the walk.
            if (s.quoted_walk_left() != walk_left) first_walk_failure_ = std::min(first_walk_failure_, q);
            continue;
        }
        const uint32_t tok = static_cast<uint32_t>(starts_.size());
        starts_.push_back(static_cast<uint32_t>(q));
        ends_.push_back(static_cast<uint32_t>(token.end));
        if (token.kind == TokenAt::Kind::Tag) {
            ids_.push_back(token.tag->id);
            flags_.push_back(static_cast<uint8_t>((token.tag->closing ? CLOSING : 0) | (token.tag->is_void ? IS_VOID : 0)));
        } else {
            ids_.push_back(UNKNOWN_NAME);
            flags_.push_back(MARKUP);
            markup_tokens_.push_back(tok);
        }
    }
}

const TagIndex::Events& TagIndex::events_of(uint8_t id) const {
    Events& e = events_[id];
    if (e.built) return e;
    e.built = true;
    // The name's start tags that are not void (+1) and end tags (-1), with the running depth after
    // each, in the order of the tags. Its tags are found by a search for its id among the tokens':
    // most names asked for (blocks, lists) are a small part of a page's tags.
    const uint8_t* const ids = ids_.data();
    const size_t n = ids_.size();
    int32_t depth = 0;
    for (size_t k = 0; k < n; ++k) {
        const void* hit = std::memchr(ids + k, id, n - k);
        if (!hit) break;
        k = static_cast<size_t>(static_cast<const uint8_t*>(hit) - ids);
        const uint8_t f = flags_[k];
        if ((f & MARKUP) || (!(f & CLOSING) && (f & IS_VOID))) continue;
        e.tok.push_back(static_cast<uint32_t>(k));
        e.prefix.push_back(depth += (f & CLOSING) ? -1 : 1);
    }
    const size_t m = e.tok.size();
    if (m == 0) return e;  // no first drop
    e.drop.assign(m, NONE);
    // Right to left, remembering the nearest later event of each running depth; the steps are +1
    // or -1, so the first later event one lower is the first that drops below.
    std::vector<uint32_t> nearest(2 * m + 3, NONE);
    const int64_t off = static_cast<int64_t>(m) + 1;
    for (size_t j = m; j-- > 0;) {
        e.drop[j] = nearest[static_cast<size_t>(e.prefix[j] - 1 + off)];
        nearest[static_cast<size_t>(e.prefix[j] + off)] = static_cast<uint32_t>(j);
    }
    e.first_drop = nearest[static_cast<size_t>(-1 + off)];
    return e;
}

const TagIndex* LazyTagIndex::get() const {
    if (text_.size() > TagIndex::MAX_TEXT) return nullptr;
    if (!index_) index_ = std::make_unique<TagIndex>(text_);
    return index_.get();
}

TagIndexed::TagIndexed(std::string_view text) : index_(text), source_(std::make_unique<Source>(text, &index_, 0)) {}

namespace {

// First index whose value is >= q, searched outwards from `hint` (galloping), which it updates.
size_t lower_bound_from(const std::vector<uint32_t>& v, size_t q, size_t& hint) {
    const size_t n = v.size();
    size_t lo, hi;  // answer in [lo, hi]
    size_t h = std::min(hint, n);
    if (h == n || v[h] >= q) {
        // Go left: find lo with v[lo - 1] < q.
        hi = h;
        size_t step = 1;
        while (true) {
            if (hi < step) {
                lo = 0;
                break;
            }
            size_t probe = hi - step;
            if (v[probe] < q) {
                lo = probe + 1;
                break;
            }
            hi = probe;
            step *= 2;
        }
    } else {
        lo = h + 1;
        size_t step = 1;
        while (true) {
            size_t probe = lo + step - 1;
            if (probe >= n) {
                hi = n;
                break;
            }
            if (v[probe] >= q) {
                hi = probe;
                break;
            }
            lo = probe + 1;
            step *= 2;
        }
    }
    size_t r = static_cast<size_t>(std::lower_bound(v.begin() + static_cast<ptrdiff_t>(lo), v.begin() + static_cast<ptrdiff_t>(hi), q) - v.begin());
    hint = r;
    return r;
}

}  // namespace

size_t TagIndex::first_token_at_or_after(size_t q) const { return lower_bound_from(starts_, q, token_hint_); }

bool TagIndex::synced(size_t q) const {
    size_t i = first_token_at_or_after(q);
    if (i < starts_.size() && starts_[i] == q) return true;
    return i == 0 || ends_[i - 1] <= q;
}

std::optional<std::pair<size_t, size_t>> TagIndex::tags_of_slice(size_t begin, size_t end) const {
    // Before the first walk that failed, every walk ended at a '>' inside its own tag: a slice's
    // walks read the same and never run out of their allowance.
    if (end > first_walk_failure_) return std::nullopt;
    const size_t first = first_token_at_or_after(begin);
    // Synced at `begin` (see synced), from the token found once.
    if (!(first < starts_.size() && starts_[first] == begin) && first != 0 && ends_[first - 1] > begin) return std::nullopt;
    // The slice's last token is searched for, not walked to, and its markup, if any, found among
    // the few markup tokens of the page.
    size_t last_hint = first;
    const size_t last = end <= begin ? first : std::max(first, lower_bound_from(starts_, end, last_hint));
    const auto markup = std::lower_bound(markup_tokens_.begin(), markup_tokens_.end(), static_cast<uint32_t>(first));
    if (markup != markup_tokens_.end() && *markup < last) return std::nullopt;
    if (last > first && ends_[last - 1] > end) return std::nullopt;
    return std::pair{first, last};
}

TagIndex::Answer TagIndex::matching_end(int id, size_t q, int64_t depth, size_t limit) const {
    const Events& e = events_of(static_cast<uint8_t>(id));
    const size_t ti = first_token_at_or_after(q);
    const size_t i = lower_bound_from(e.tok, ti, event_hints_[static_cast<size_t>(id)]);
    const int32_t before = i == 0 ? 0 : e.prefix[i - 1];
    uint32_t j = i == 0 ? e.first_drop : e.drop[i - 1];
    for (int64_t k = 1; k < depth && j != NONE; ++k) j = e.drop[j];

    if (j != NONE && ends_[e.tok[j]] <= limit) return {Answer::Kind::Found, ends_[e.tok[j]], 0};

    // The token cut by the end of the slice (if any) reads differently inside the slice.
    if (starts_.empty() || limit >= ends_.back()) return {Answer::Kind::NotFound, 0, 0};
    size_t st = static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), limit) - starts_.begin());
    uint32_t straddle = NONE;
    if (st > 0 && ends_[st - 1] > limit) straddle = static_cast<uint32_t>(st - 1);
    if (straddle == NONE || straddle < ti) return {Answer::Kind::NotFound, 0, 0};
    size_t m = static_cast<size_t>(std::lower_bound(e.tok.begin(), e.tok.end(), straddle) - e.tok.begin());
    int64_t d = depth + (m > i ? static_cast<int64_t>(e.prefix[m - 1]) - before : 0);
    return {Answer::Kind::ScanFrom, starts_[straddle], d};
}

}  // namespace brevora::text::html::detail
