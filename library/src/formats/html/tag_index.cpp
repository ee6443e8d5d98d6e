/*
 * Reads a text's tags once, so that the end of an element can be looked up instead of scanned for.
 * The constructor records the span of each token and, per indexed name, its opens and closes with
 * running depths and links to the next lower depth. A query finds its place by binary search and
 * follows those links; where its limit cuts a token, it may hand back a position and depth to scan
 * on from.
 */
#include "formats/html/tag_index.h"

#include <algorithm>
#include <array>
#include <string>

#include "formats/html/source.h"

namespace brevora::html::detail {

namespace {

// Every name that the reader ever asks the end of: block elements, skipped elements, list items.
constexpr std::array<std::string_view, 34> kIndexedNames = {
    "p",       "dd",       "dt",         "nav",        "label", "aside", "legend", "option", "button",
    "summary", "address",  "textarea",   "blockquote", "figcaption", "pre", "table", "ul", "ol",
    "h1",      "h2",       "h3",         "h4",         "h5",    "h6",    "li",     "head",   "svg",
    "canvas",  "noscript", "tr",         "td",         "th",    "thead", "tbody"};

}  // namespace

// The id is the position in kIndexedNames and also the slot in events_. Other names give -1, which
// must not reach matching_end: its checked access would throw.
int TagIndex::name_id(std::string_view n) {
    for (size_t i = 0; i < kIndexedNames.size(); ++i)
        if (kIndexedNames[i] == n) return static_cast<int>(i);
    return -1;
}

TagIndex::TagIndex(std::string_view text) : events_(kIndexedNames.size()) {
    if (text.size() > MAX_TEXT) return;
    Source s(text);
    std::vector<std::vector<std::pair<uint32_t, int8_t>>> raw(kIndexedNames.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t q = s.find_lt(pos);
        if (q == std::string_view::npos) break;
        // Skipped markup becomes one token without an event, so tags inside it change no depth.
        if (auto m = skip_markup(s, q)) {
            starts_.push_back(static_cast<uint32_t>(q));
            ends_.push_back(static_cast<uint32_t>(*m));
            pos = *m;
            continue;
        }
        auto t = parse_tag(s, q);
        if (!t) {
            pos = q + 1;
            continue;
        }
        uint32_t tok = static_cast<uint32_t>(starts_.size());
        starts_.push_back(static_cast<uint32_t>(q));
        ends_.push_back(static_cast<uint32_t>(t->end));
        int id = name_id(t->name);
        if (id >= 0) {
            if (t->closing) raw[id].push_back({tok, -1});
            else if (!t->is_void) raw[id].push_back({tok, 1});
        }
        pos = t->end;
    }
    for (size_t id = 0; id < raw.size(); ++id) {
        const auto& r = raw[id];
        Events& e = events_[id];
        const size_t m = r.size();
        e.tok.resize(m);
        e.prefix.resize(m);
        e.drop.assign(m, NONE);
        // Events open, open, close, close give prefixes 1, 2, 1, 0 and drops 3, 2, 3, NONE.
        int32_t p = 0;
        for (size_t j = 0; j < m; ++j) {
            p += r[j].second;
            e.tok[j] = r[j].first;
            e.prefix[j] = p;
        }
        // Right to left, remembering the nearest later event of each running depth; the steps are
        // +1 or -1, so the first later event one lower is the first that drops below.
        std::vector<uint32_t> nearest(2 * m + 3, NONE);
        // Depths lie between -m and m, so the offset puts the lowest lookup, -m - 1, at slot 0 and
        // the highest depth at 2m + 1.
        const int64_t off = static_cast<int64_t>(m) + 1;
        for (size_t j = m; j-- > 0;) {
            e.drop[j] = nearest[static_cast<size_t>(e.prefix[j] - 1 + off)];
            nearest[static_cast<size_t>(e.prefix[j] + off)] = static_cast<uint32_t>(j);
        }
        // The first close without an open before it, for queries that start ahead of every event.
        e.first_drop = nearest[static_cast<size_t>(-1 + off)];
    }
}

// A text over MAX_TEXT has empty tables, so its source gets no index rather than one that does not
// describe it.
TagIndexed::TagIndexed(std::string_view text)
    : index_(text), source_(std::make_unique<Source>(text, text.size() <= TagIndex::MAX_TEXT ? &index_ : nullptr, 0)) {}

size_t TagIndex::first_token_at_or_after(size_t q) const {
    return static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), q) - starts_.begin());
}

// False only when q falls inside a token: for a token over [4, 9), 4 and 9 pass and 6 does not.
bool TagIndex::synced(size_t q) const {
    size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), q) - starts_.begin());
    if (i == 0) return true;
    --i;
    return starts_[i] == q || ends_[i] <= q;
}

// Each drop link closes one level, so the depth-th one is the end sought. Take open, open, close,
// close over [0, 3), [3, 6), [6, 10), [10, 14), with q 3 and depth 1: limit 14 finds 14, while
// limit 12 cuts the last token and gives ScanFrom 10.
TagIndex::Answer TagIndex::matching_end(int id, size_t q, int64_t depth, size_t limit) const {
    const Events& e = events_.at(static_cast<size_t>(id));
    const size_t ti = first_token_at_or_after(q);
    const size_t i = static_cast<size_t>(std::lower_bound(e.tok.begin(), e.tok.end(), ti) - e.tok.begin());
    const int32_t before = i == 0 ? 0 : e.prefix[i - 1];
    uint32_t j = i == 0 ? e.first_drop : e.drop[i - 1];
    for (int64_t k = 1; k < depth && j != NONE; ++k) j = e.drop[j];

    // The token cut by the end of the slice (if any) reads differently inside the slice.
    size_t st = static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), limit) - starts_.begin());
    uint32_t straddle = NONE;
    if (st > 0 && ends_[st - 1] > limit) straddle = static_cast<uint32_t>(st - 1);

    if (j != NONE && ends_[e.tok[j]] <= limit) return {Answer::Kind::Found, ends_[e.tok[j]], 0};
    if (straddle == NONE || straddle < ti) return {Answer::Kind::NotFound, 0, 0};
    size_t m = static_cast<size_t>(std::lower_bound(e.tok.begin(), e.tok.end(), straddle) - e.tok.begin());
    // Depth on reaching the cut token: the events between q and it are added, so in that example
    // the inner pair cancels and the depth stays 1.
    int64_t d = depth + (m > i ? static_cast<int64_t>(e.prefix[m - 1]) - before : 0);
    return {Answer::Kind::ScanFrom, starts_[straddle], d};
}

}  // namespace brevora::html::detail
