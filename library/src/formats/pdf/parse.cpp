#include "formats/pdf/parse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "formats/pdf/syntax/filters.h"
#include "formats/pdf/page/images.h"
#include "formats/pdf/output/markdown.h"
#include "codecs/unicode.h"
#include "runtime/budgets.h"
#include "runtime/kept_memory.h"

namespace brevora::pdf {

namespace {

bool is_decoded_filter(const std::string& n) {
    static const char* const known[] = {"FlateDecode", "Fl",  "LZWDecode",       "LZW", "ASCII85Decode",
                                        "A85",         "ASCIIHexDecode", "AHx", "RunLengthDecode", "RL",
                                        "DCTDecode",   "DCT", "JPXDecode"};
    return std::find(std::begin(known), std::end(known), n) != std::end(known);
}

// The picture's extension: from the filter where decoding stops (the first DCT or JPX filter),
// so a JPEG that is further compressed is still named .jpg.
std::string extension_of(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        if (n == "DCTDecode" || n == "DCT") return "jpg";
        if (n == "JPXDecode") return "jp2";
    }
    return "png";
}

std::optional<Obj> object_of(const pdf::document::Document& d, ObjId id) { return object_at(d.qpdf, id); }

// A page number alone on a line: "7", "- 7 -", "Page 7", "Page 7 of 9", "7/9".
bool is_page_number(std::string_view text) {
    std::string_view t = unicode::trim(text);
    size_t i = 0, digits = 0, letters = 0;
    while (i < t.size()) {
        unsigned char c = static_cast<unsigned char>(t[i++]);
        if (c >= '0' && c <= '9') ++digits;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
        else if (c != ' ' && c != '-' && c != '/') return false;
    }
    return digits > 0 && digits <= 8 && letters <= 6;
}

// The regions that hold a page's running header or footer, which are never headings: the page's
// top and bottom lines, each a region of its own, when they share one size (the page style's
// header and footer), and a bottom line that is a page number.
std::vector<char> running_regions(const std::vector<regions::Region>& page) {
    std::vector<char> running(page.size(), 0);
    std::optional<size_t> top, bottom;
    float high = -INFINITY, low = INFINITY;
    for (size_t r = 0; r < page.size(); ++r)
        for (const Line& l : page[r]) {
            if (l.direction != 0 || std::isnan(l.y)) continue;
            if (l.y > high) high = l.y, top = r;
            if (l.y < low) low = l.y, bottom = r;
        }
    auto alone = [&](const std::optional<size_t>& r) { return r && page[*r].size() == 1; };
    if (!alone(top) || !alone(bottom) || *top == *bottom) return running;
    const Line& t = page[*top].front();
    const Line& b = page[*bottom].front();
    if (std::fabs(t.size - b.size) < 0.6f) running[*top] = running[*bottom] = 1;
    if (is_page_number(b.text)) running[*bottom] = 1;
    return running;
}

// Code that a blank line parts is one block, though the page's regions part at the gap: the
// fixed-pitch lines that open a region go to the end of the region before it, when that ends in
// code they carry on and they start within its width.
void rejoin_code(std::vector<regions::Region>& page) {
    auto carries_on = [](const Line& a, const Line& b, float left, float right) {
        return blocks::code_follows(a, b) && b.x0 >= left - a.char_width && b.x0 < right;
    };
    // The region lines are moved to (the last one not emptied), and its left and right edges.
    size_t at = 0;
    float left = INFINITY, right = -INFINITY;
    auto widen = [&](const Line& l) {
        if (!std::isnan(l.x0)) left = std::min(left, l.x0);
        if (!std::isnan(l.x1)) right = std::max(right, l.x1);
    };
    for (size_t r = 0; r < page.size(); ++r) {
        regions::Region& below = page[r];
        size_t k = 0;
        if (r > 0 && !page[at].empty())
            while (k < below.size() && carries_on(k == 0 ? page[at].back() : below[k - 1], below[k], left, right)) ++k;
        if (k > 0) {
            for (size_t n = 0; n < k; ++n) widen(below[n]);
            page[at].insert(page[at].end(), std::make_move_iterator(below.begin()),
                            std::make_move_iterator(below.begin() + static_cast<std::ptrdiff_t>(k)));
            below.erase(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(k));
        }
        if (below.empty()) continue;
        at = r;
        left = INFINITY, right = -INFINITY;
        for (const Line& l : below) widen(l);
    }
}

// Whether line `start`, opening a region whose left edge is `left`, carries on the paragraph that
// line `end` closes in a region whose right edge is `right`: both ordinary prose of one size, `end`
// running to that edge and `start` at the left one with a word in lower case (a new paragraph opens
// with a capital).
bool runs_on_into(const Line& end, float right, const Line& start, float left) {
    if (end.direction != 0 || start.direction != 0 || end.mono || start.mono) return false;
    const float m = std::max(std::max(end.size, start.size), 1.0f);
    if (!(std::fabs(end.size - start.size) < 0.6f)) return false;
    if (!(end.x1 >= right - 2.5f * m && start.x0 <= left + 0.5f * m)) return false;
    std::string_view t = unicode::trim(start.text);
    size_t at = 0;
    return !t.empty() && unicode::is_lowercase(unicode::next_cp(t, at));
}

// Whether region `next` is the column after the one region `prev` ends in: it stands to the right
// of `prev` and starts higher up. Each region's left and right edges are given.
bool next_column(const regions::Region& prev, std::pair<float, float> prev_edges, const regions::Region& next,
                 std::pair<float, float> next_edges) {
    if (prev.empty() || next.empty()) return false;
    const float m = std::max(std::max(prev.back().size, next.front().size), 1.0f);
    return next_edges.first >= prev_edges.second - m && next.front().y > prev.back().y;
}

// Whether the first paragraph of region `next` carries on the last one of region `prev`, broken where
// one column ends and the next begins.
bool carries_on_column(const regions::Region& prev, std::pair<float, float> prev_edges, const regions::Region& next,
                       std::pair<float, float> next_edges) {
    return next_column(prev, prev_edges, next, next_edges) &&
           runs_on_into(prev.back(), prev_edges.second, next.front(), next_edges.first);
}

// Where the code that opens region `next` carries on the code that region `prev` ends, broken where
// one column ends and the next begins: the fixed-pitch lines of one face and size at each side of
// the break stand as far in from their column's left edge (`columns`, the two columns' left edges),
// or the later ones further in by the indent returned (in characters). Where nothing but the code
// shows the next column's edge, its lines carry on at the indent they have. Code beside code (a
// listing's comments set apart to its right, or its body set in from braces that stand alone)
// starts no higher than the code at its left or is not as wide, where the next column starts at the
// page's top, above where the code broken began, and is about as wide as the one before.
std::optional<size_t> code_carries_on(const regions::Region& prev, std::pair<float, float> prev_edges,
                                      const regions::Region& next, std::pair<float, float> next_edges,
                                      std::pair<float, float> columns) {
    if (!next_column(prev, prev_edges, next, next_edges)) return std::nullopt;
    const float prev_width = prev_edges.second - prev_edges.first, next_width = next_edges.second - next_edges.first;
    if (!(prev_width >= 0.5f * next_width && next_width >= 0.5f * prev_width)) return std::nullopt;
    const Line &end = prev.back(), &start = next.front();
    if (!end.mono || !start.mono || end.direction != 0 || start.direction != 0) return std::nullopt;
    if (!(std::fabs(end.size - start.size) < 0.6f) || !(std::fabs(end.char_width - start.char_width) <= 0.05f * end.char_width))
        return std::nullopt;
    // The left edge of the code at each side: its lines' first visible characters.
    float head = end.ink_x0, tail = start.ink_x0, top = end.y;
    for (size_t k = prev.size() - 1; k > 0 && blocks::code_follows(prev[k - 1], prev[k]); --k) {
        head = std::min(head, prev[k - 1].ink_x0);
        top = prev[k - 1].y;
    }
    const float m = std::max(end.size, 1.0f);
    if (!(start.y > top + 0.5f * m)) return std::nullopt;
    size_t code_lines = 1;
    for (; code_lines < next.size() && blocks::code_follows(next[code_lines - 1], next[code_lines]); ++code_lines)
        tail = std::min(tail, next[code_lines].ink_x0);
    const float w = std::max(end.char_width, 0.1f);
    const float in = ((tail - columns.second) - (head - columns.first)) / w;
    if (!(in > -0.5f)) return columns.second >= tail - 0.5f * w ? std::optional<size_t>(0) : std::nullopt;
    return static_cast<size_t>(std::lround(std::min(in, static_cast<float>(limits::PDF_CODE_INDENT_MAX))));
}

// Code carried on into the next column appended to the code it carries on, each of its lines set
// in by `indent` blanks.
void append_code(std::string& code, std::string_view more, size_t indent) {
    size_t at = 0;
    while (at <= more.size()) {
        size_t end = std::min(more.find('\n', at), more.size());
        code += '\n';
        if (end > at) code.append(indent, ' ');
        code.append(more.substr(at, end - at));
        at = end + 1;
    }
}

// The spans of a paragraph carried on from one column into the next, joined as two of its lines
// are.
std::vector<Span> joined(const std::vector<Span>& head, const std::vector<Span>& tail) {
    auto line_of = [](const std::vector<Span>& spans) {
        Line l;
        l.spans = spans;
        for (const Span& s : spans) l.text += s.text;
        return l;
    };
    Line a = line_of(head), b = line_of(tail);
    return blocks::join({&a, &b});
}

// Which pages nothing reads again once they are read, to let go then: not one the tree lists twice,
// nor one that stands among another page's ancestors (a malformed tree), which that page reads.
std::vector<char> read_once(const std::vector<Obj>& pages) {
    std::vector<ObjId> ids;
    std::set<ObjId> ancestors;
    for (const Obj& page : pages) {
        if (auto id = id_of(page)) ids.push_back(*id);
        Obj node = page;
        for (size_t level = 0; level < limits::PDF_ANCESTOR_LEVELS_MAX; ++level) {
            auto pid = reference_at(node, "Parent");
            if (!pid || !ancestors.insert(*pid).second) break;
            auto parent = get(node, "Parent");
            if (!parent || !is_dict(*parent)) break;
            node = *parent;
        }
    }
    std::sort(ids.begin(), ids.end());
    std::vector<char> out(pages.size(), 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        auto id = id_of(pages[i]);
        if (!id || ancestors.count(*id)) continue;
        auto [from, to] = std::equal_range(ids.begin(), ids.end(), *id);
        out[i] = to - from == 1;
    }
    return out;
}

// Line sizes and visible character counts to rank, with the lines set in a fixed-pitch face (code)
// left out: they set neither the body size nor the heading sizes, unless they are most of the text.
struct Ranking {
    // Each size once, where it first carries text, with all its text: the ranking gives every later
    // line of a size to the size its first line went to, so a document keeps its sizes, not a
    // count for each change of size.
    struct Sizes {
        std::vector<std::pair<float, size_t>> counts;
        // A size's place in `counts`, hashed by its bits (sizes are positive: no NaN, no -0).
        struct Bits {
            size_t operator()(float f) const { return std::bit_cast<uint32_t>(f); }
        };
        std::unordered_map<float, size_t, Bits> at;

        void add(float size, size_t chars) {
            if (chars == 0 || !(size > 0)) return;  // the ranking passes over them
            if (!counts.empty() && counts.back().first == size) {
                counts.back().second += chars;
                return;
            }
            auto [it, first] = at.try_emplace(size, counts.size());
            if (first) counts.emplace_back(size, chars);
            else counts[it->second].second += chars;
        }
    };
    Sizes prose, all;
    size_t prose_chars = 0, all_chars = 0;

    void add(float size, size_t chars, bool fixed) {
        all.add(size, chars);
        all_chars += chars;
        if (fixed) return;
        prose.add(size, chars);
        prose_chars += chars;
    }
    void add(const Line& l) { add(l.size, Style::non_blank_chars(l.text), l.mono); }
    Style style() const {
        if (all_chars - prose_chars <= 4 * prose_chars) return Style::of_counts(prose.counts);
        Style st = Style::of_counts(all.counts);
        st.mono_body = true;
        return st;
    }
};

}  // namespace

PageLayout PageLayout::of(pdf::document::Page& page) {
    PageLayout layout;
    layout.tables = ruled::take(page.glyphs, page.rules);
    layout.regions = regions::split(page.glyphs);
    layout.images = std::move(page.images);
    return layout;
}

std::variant<Reader, pdf::document::OpenResult> Reader::open(std::string_view bytes, bool per_page,
                                                              const FileBytes* file) {
    pdf::document::OpenResult opened = pdf::document::open(bytes);
    if (!opened.document) return opened;
    Reader r;
    r.file_ = file;
    r.document_ = std::move(*opened.document);
    r.seen_links_.parser = r.document_.qpdf;
    r.pages_ = pdf::document::pages(r.document_, true);
    r.read_once_ = read_once(r.pages_);
    if (!per_page) {
        // Ranking needs only each line's size and visible character count, in reading order: a
        // manual's body text takes a few entries a page.
        Ranking all;
        for (size_t i = 0; i < r.pages_.size(); ++i) {
            PageLayout layout = r.layout_of(i);
            for (const auto& region : layout.regions)
                for (const Line& l : region) all.add(l);
            for (const auto& t : layout.tables)
                for (const auto& [size, chars] : t.line_counts) all.add(size, chars, false);
            layout.packed = regions::Packed(layout.regions);
            layout.regions = {};
            r.layouts_.push_back(std::move(layout));
        }
        r.style_ = all.style();
        r.next_read_ = r.pages_.size();
    }
    return r;
}

PageLayout Reader::layout_of(size_t index) {
    pdf::document::Page page = pdf::document::read_page(extractor_, pages_[index], &seen_links_);
    forget_unread_near(document_.qpdf, page.read, page.links_in_place);
    // A large manual's pages read alone were all kept to the end.
    if (read_once_[index]) forget_page(document_.qpdf, pages_[index]);
    if (file_ && index % runtime::budgets::PDF_PAGES_PER_RELEASE == runtime::budgets::PDF_PAGES_PER_RELEASE - 1)
        file_->release_pages();
    return PageLayout::of(page);
}

std::optional<std::string> Reader::next_page() {
    if (!held_) {
        if (page_number_ >= pages_.size()) return std::nullopt;
        held_ = lay_out(nullptr);
    }
    std::optional<Laid> next;
    if (page_number_ < pages_.size()) next = lay_out(&*held_);
    std::string out = markdown::page(held_->items);
    held_ = std::move(next);
    return out;
}

Reader::Laid Reader::lay_out(Laid* held) {
    PageLayout layout;
    if (!layouts_.empty()) {
        layout = std::move(layouts_.front());
        layouts_.pop_front();
        layout.regions = layout.packed.unpack();
        layout.packed = {};
    } else {
        layout = layout_of(next_read_++);
    }
    ++page_number_;
    Style style;
    if (style_) style = *style_;
    else {
        Ranking all;
        for (const auto& region : layout.regions)
            for (const Line& l : region) all.add(l);
        for (const auto& t : layout.tables)
            for (const auto& [size, chars] : t.line_counts) all.add(size, chars, false);
        style = all.style();
    }
    std::vector<std::pair<float, Item>> items;
    std::vector<std::pair<float, float>> across;  // each item's region's left and right
    rejoin_code(layout.regions);
    std::vector<char> running = running_regions(layout.regions);
    // The region whose blocks were the last added, when its last block is a paragraph or code.
    const regions::Region* para_end = nullptr;
    // The page's last block when it is a paragraph: its item, its last line and its region's right
    // edge (none: SIZE_MAX). And whether the page has begun.
    constexpr size_t NONE = SIZE_MAX;
    size_t open = NONE;
    const Line* open_last = nullptr;
    float open_right = 0;
    bool body = false;
    for (size_t r = 0; r < layout.regions.size(); ++r) {
        const auto& region = layout.regions[r];
        float key = region.empty() ? 0 : region.front().y;
        float left = INFINITY, right = -INFINITY;
        for (const Line& l : region) {
            if (!std::isnan(l.x0)) left = std::min(left, l.x0);
            if (!std::isnan(l.x1)) right = std::max(right, l.x1);
        }
        std::vector<Block> built = blocks::build(region, style);
        auto b = built.begin();
        if (para_end && b != built.end()) {
            auto& last = std::get<Block>(items.back().second.value);
            if (b->kind == Block::Kind::Paragraph && last.kind == Block::Kind::Paragraph &&
                carries_on_column(*para_end, across.back(), region, {left, right})) {
                last.spans = joined(last.spans, b->spans);
                ++b;
            } else if (b->kind == Block::Kind::Code && last.kind == Block::Kind::Code) {
                // Each column's left edge: where the page's lines that start in it start.
                const float prev_left = across.back().first, prev_right = across.back().second;
                std::pair<float, float> columns{prev_left, left};
                for (const auto& other : layout.regions)
                    for (const Line& l : other) {
                        if (l.x0 < left - 1 && l.x1 > prev_left) columns.first = std::min(columns.first, l.x0);
                        if (l.x0 >= prev_right - 1 && l.x0 < right && l.x1 > left) columns.second = std::min(columns.second, l.x0);
                    }
                if (auto indent = code_carries_on(*para_end, across.back(), region, {left, right}, columns)) {
                    append_code(last.spans.front().text, b->spans.front().text, *indent);
                    ++b;
                }
            }
        }
        // A paragraph broken at the foot of the page before goes on at the head of this one, where
        // nothing stands between them (a running line or page number there stays where it stands).
        // A line standing alone there is a running line all the same: a header, a page number in
        // letters.
        const bool carried = !body && held && held->open && region.size() >= 2 && b != built.end() &&
                             b->kind == Block::Kind::Paragraph && runs_on_into(held->last, held->right, region.front(), left);
        if (carried) {
            auto& last = std::get<Block>(held->items[*held->open].value);
            last.spans = joined(last.spans, b->spans);
            ++b;
        }
        for (; b != built.end(); ++b) {
            text_found_ = true;
            if (running[r] && b->kind == Block::Kind::Heading) b->kind = Block::Kind::Paragraph;
            items.emplace_back(key, Item{std::move(*b)});
            across.emplace_back(left, right);
        }
        if (built.empty()) continue;
        const Block::Kind end = built.back().kind;
        // A paragraph wholly carried back to the page before stays there.
        const bool gone = carried && built.size() == 1;
        para_end = (end == Block::Kind::Paragraph || end == Block::Kind::Code) && !running[r] && !gone ? &region : nullptr;
        body = true;
        open = NONE;
        // A running line, a page number or a line alone is no paragraph to carry on.
        if (running[r] || region.size() < 2) continue;
        if (end == Block::Kind::Paragraph && !gone) {
            open = items.size() - 1;
            open_last = &region.back();
            open_right = right;
        }
    }
    // A ruled table goes after the last block of its column above its top (a page of columns
    // reads one column after another), or else before the first block of its column; a table
    // beside no block goes before the first block below its top, as a picture does.
    for (ruled::Table& t : layout.tables) {
        text_found_ = true;
        auto beside = [&](size_t k) { return across[k].first < t.right && across[k].second > t.left; };
        std::optional<size_t> after, before;
        for (size_t k = 0; k < items.size() && !before; ++k) {
            if (!beside(k)) continue;
            if (items[k].first < t.top) before = k;
            else after = k + 1;
        }
        size_t pos = after ? *after : before ? *before : 0;
        if (!after && !before) {
            float m = INFINITY;
            for (; pos < items.size(); ++pos) {
                if (!std::isnan(items[pos].first)) m = std::min(m, items[pos].first);
                if (m < t.top) break;
            }
        }
        Block b;
        b.kind = Block::Kind::Table;
        b.rows = std::move(t.rows);
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos), {t.top, Item{std::move(b)}});
        across.insert(across.begin() + static_cast<std::ptrdiff_t>(pos), {t.left, t.right});
        if (open != NONE && pos <= open) ++open;
        else open = NONE;  // the page no longer ends with the paragraph
    }
    std::stable_sort(layout.images.begin(), layout.images.end(), [](const PlacedImage& a, const PlacedImage& b) {
        float at = std::isnan(a.top) ? -INFINITY : a.top, bt = std::isnan(b.top) ? -INFINITY : b.top;
        if (at != bt) return at > bt;
        float al = std::isnan(a.left) ? -INFINITY : a.left, bl = std::isnan(b.left) ? -INFINITY : b.left;
        return al < bl;
    });
    // Each picture goes before the first block whose key is below its top. The pictures come in
    // descending top order, so their places only move down the page: a search over the running
    // minimum of the block keys finds each place, and one merge builds the page.
    std::vector<float> running_min(items.size());
    float m = INFINITY;
    for (size_t k = 0; k < items.size(); ++k) {
        if (!std::isnan(items[k].first)) m = std::min(m, items[k].first);
        running_min[k] = m;
    }
    std::vector<std::pair<size_t, std::string>> placed;  // (index of the block it precedes, name)
    unsigned n = 0;
    for (const PlacedImage& img : layout.images) {
        auto obj = object_of(document_, img.id);
        if (obj && is_stream(*obj)) {
            std::vector<std::string> names = filters::names(*obj, true);
            auto bad = std::find_if(names.begin(), names.end(), [](const std::string& s) { return !is_decoded_filter(s); });
            if (bad != names.end()) {
                warnings_.push_back(fmt::format("page {}: {} images are not decoded", page_number_, *bad));
                continue;
            }
        }
        ++n;
        auto it = pictures_.find(img.id);
        if (it == pictures_.end()) {
            std::string ext = "png";
            if (obj && is_stream(*obj)) ext = extension_of(filters::names(*obj, true));
            it = pictures_.emplace(img.id, fmt::format("image_p{}_{}.{}", page_number_, n, ext)).first;
        }
        size_t pos = items.size();
        if (!std::isnan(img.top)) {
            auto first_below = std::partition_point(running_min.begin(), running_min.end(),
                                               [&](float v) { return !(v < img.top); });
            pos = static_cast<size_t>(first_below - running_min.begin());
        }
        placed.emplace_back(pos, it->second);
    }
    Laid out;
    std::vector<Item>& plain = out.items;
    plain.reserve(items.size() + placed.size());
    size_t p = 0;
    for (size_t k = 0; k <= items.size(); ++k) {
        while (p < placed.size() && placed[p].first == k) plain.push_back(Item{std::move(placed[p++].second)});
        if (k < items.size()) plain.push_back(std::move(items[k].second));
        if (k == open) out.open = plain.size() - 1;
    }
    while (p < placed.size()) plain.push_back(Item{std::move(placed[p++].second)});
    // A picture after the paragraph ends the page instead.
    if (out.open && !(placed.empty() || placed.back().first <= open)) out.open.reset();
    if (out.open) {
        out.last = *open_last;
        out.right = open_right;
    }
    return out;
}

ImageList Reader::take_images() {
    ImageList out;
    for (const auto& [id, name] : pictures_) {
        auto obj = object_of(document_, id);
        if (!obj) {
            warnings_.push_back(fmt::format("{}: image object unreadable: object {} {} R is missing", name, id.num, id.gen));
            continue;
        }
        auto file = images::picture(*obj);
        if (!file) {
            warnings_.push_back(fmt::format("{}: {}", name, file.error().message));
            continue;
        }
        out.push_back(NamedImage{name, std::move(file).value()});
    }
    std::stable_sort(out.begin(), out.end(), [](const NamedImage& a, const NamedImage& b) { return a.name < b.name; });
    return out;
}

namespace parse {

std::variant<ParsedPdf, pdf::document::OpenResult> parse(std::string_view bytes, bool want_images, bool per_page,
                                                         const FileBytes* file) {
    ParsedPdf out;
    std::vector<std::string> pages;
    size_t joined = 0;
    {
        auto opened = Reader::open(bytes, per_page, file);
        if (auto* failed = std::get_if<pdf::document::OpenResult>(&opened)) return std::move(*failed);
        Reader& reader = std::get<Reader>(opened);
        while (auto page = reader.next_page()) {
            if (unicode::trim(*page).empty()) continue;
            joined += page->size();
            pages.push_back(std::move(*page));
        }
        if (want_images) out.images = reader.take_images();
        out.warnings = std::move(reader.warnings());
        out.total_pages = reader.page_count();
        out.text_found = reader.text_found();
    }
    // The reader and the parser's objects are gone before the pages are joined, once, into a
    // string of their exact size: a document's Markdown grown page by page doubled its room.
    if (bytes.size() >= runtime::budgets::PDF_GIVE_BACK_MIN_BYTES) runtime::kept_memory::give_back();
    static constexpr std::string_view BETWEEN = "\n\n---\n\n";
    if (!pages.empty()) out.text.reserve(joined + (pages.size() - 1) * BETWEEN.size());
    for (std::string& page : pages) {
        if (!out.text.empty()) out.text += BETWEEN;
        out.text += page;
        std::string().swap(page);
    }
    // And the pages' room once they are joined: what chunks the text next would take fresh pages
    // beside it (0.4 MB more at the peak on a 1.3 MB manual).
    if (bytes.size() >= runtime::budgets::PDF_GIVE_BACK_MIN_BYTES) runtime::kept_memory::give_back();
    out.encrypted = false;  // a file that opened was decrypted (empty user password) or is clear
    return out;
}

}  // namespace parse

}  // namespace brevora::pdf
