#include "formats/pdf/page/document.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "base/core_limits.h"
#include "formats/pdf/page/annotations.h"
#include "formats/pdf/syntax/filters.h"
#include "formats/pdf/syntax/link_scan.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace brevora::pdf::document {

namespace {

// Page count of a file that needs a password: the trailer's encryption entry renamed to a key of
// the same length, so the file opens without decrypting (its objects stay unreadable).
uint64_t locked_page_count(std::string_view bytes) {
    std::string copy(bytes);
    for (size_t at = copy.find("/Encrypt"); at != std::string::npos; at = copy.find("/Encrypt", at + 8))
        copy[at + 1] = 'X';
    return all_pages(load(copy).parser).size();
}

struct Box {
    float minx, miny, maxx, maxy;
};

Box ordered(const std::array<float, 4>& r) {
    return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

// Resources, their categories and what those name are read alone: a page's object stream holds
// its links.
Obj merged_resources(const Parser& parser, const Obj& page, std::vector<ObjId>& read) {
    std::vector<Obj> list;
    {
        Obj node = page;
        std::set<ObjId> visited;
        for (size_t level = 0; level < limits::PDF_ANCESTOR_LEVELS_MAX; ++level) {
            auto r = get_alone(parser, node, "Resources");
            if (r && is_dict(*r)) list.push_back(*r);  // inline or referenced, on any level
            if (r)
                if (auto id = id_of(*r)) read.push_back(*id);
            auto parent = get(node, "Parent");
            if (!parent) break;
            auto pid = id_of(*parent);
            if (!pid || !visited.insert(*pid).second || !is_dict(*parent)) break;
            node = *parent;
        }
    }
    Obj merged = new_dictionary();
    for (const char* cat : {"Font", "XObject", "ExtGState", "ColorSpace", "Pattern", "Properties"}) {
        Obj d = new_dictionary();
        bool any = false;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            auto c = get_alone(parser, *it, cat);
            if (!c || !is_dict(*c)) continue;
            for (const auto& [k, v] : entries_alone(parser, *c)) {
                set_entry(d, k, v);
                any = true;
            }
        }
        if (any) set_entry(merged, cat, d);
    }
    return merged;
}

// The page's content streams decoded and joined with a newline, up to the stage cap: content
// that passes it is read as far as the cap (a few words before 300 MB of blanks are still the
// page's words), and what follows is dropped. A part that cannot be decoded adds nothing: the
// others still draw.
std::optional<std::string> page_content(const Parser& parser, const Obj& page) {
    auto c = get_alone(parser, page, "Contents");
    if (!c) return std::string();
    std::string out;
    constexpr size_t cap = limits::PDF_STREAM_STAGE_MAX_BYTES;
    auto add = [&](const Obj& s) -> bool {
        if (!is_stream(s)) return true;  // not a stream: contributes nothing
        auto data = filters::decode_plain(s);
        if (!data) {
            // Past the cap only a lone Flate stream gives its head; the tokenizer takes a token
            // cut at its end as the end of a stream cut short.
            const size_t room = cap - std::min(cap, out.size() + !out.empty());
            if (room == 0 || !(data = filters::decode_prefix(s, room, {})) || data->size() < room) return true;
            if (!out.empty()) out += '\n';
            out += *data;
            return false;
        }
        if (data->empty()) return true;
        if (!out.empty()) out += '\n';
        if (out.size() + data->size() > cap) {
            out.append(*data, 0, cap - std::min(cap, out.size()));
            return false;
        }
        if (out.empty()) out = std::move(*data);  // one stream (the usual case): kept, not copied
        else out += *data;
        return true;
    };
    // `add` is false once the content is full.
    if (is_array(*c)) {
        int n = array_size(*c);
        for (int i = 0; i < n; ++i)
            if (auto s = array_item(*c, i); s && !add(*s)) break;
    } else {
        add(*c);
    }
    return out;
}

struct Link {
    std::shared_ptr<const std::string> uri;
    float x0, y0, x1, y1;
    // A link read in place keeps no URI until a glyph falls in it (see uri_again), only its object
    // (number 0: none): a page of tens of thousands of links covers a few words with them.
    ObjId deferred{};
};

bool is_link(const Obj& a) { return name_of(get_stored(a, "Subtype")) == std::optional<std::string>("Link"); }

std::optional<SeenLinks::Link> uri_link(const std::optional<std::string>& uri, const std::optional<std::array<float, 4>>& r) {
    if (!uri || !r) return std::nullopt;
    std::string text(unicode::trim(encoding::decode_utf8_lossy(*uri)));
    if (text.empty()) return std::nullopt;
    return SeenLinks::Link{std::make_shared<const std::string>(std::move(text)), *r};
}

// A link annotation's URI and rectangle when it links to a URI.
std::optional<SeenLinks::Link> uri_link(const Obj& a) {
    auto action = get(a, "A");
    if (!action || !is_dict(*action)) return std::nullopt;
    return uri_link(string_bytes(get(*action, "URI")), rect(get(a, "Rect")));
}

// The same read from the annotation's place in the file: none when that cannot be sure to read as
// the parser does.
struct InPlace {
    bool link = false;                    // its Subtype is Link
    bool may_show = false;                // not a link, and may show text of its own
    std::optional<SeenLinks::Link> uri;   // its link to a URI, if any
};
// An object's value from its place in the file; the view holds until the next read for the parser.
std::optional<std::string_view> body_in_place(const Parser& parser, ObjId id) {
    auto at = object_text(parser, id);
    if (!at) return std::nullopt;
    return at->in_stream ? std::optional<std::string_view>(at->text) : object_body(at->text, id.num, id.gen);
}

std::optional<InPlace> uri_link_in_place(const Parser& parser, ObjId id) {
    auto body = body_in_place(parser, id);
    if (!body) return std::nullopt;
    auto scanned = scan_link(*body);
    if (!scanned) return std::nullopt;
    if (!scanned->link)
        return InPlace{false, !annotations::passed_over(scanned->subtype, scanned->flags, scanned->field_type)};
    if (scanned->action) {
        // An action of its own is read in place too: through the parser it would open the object
        // stream holding it, and a page of links has its stream build every link and action.
        auto action = body_in_place(parser, *scanned->action);
        auto uri = action ? scan_uri_action(*action) : std::nullopt;
        if (!uri) return std::nullopt;
        scanned->uri = std::move(*uri);
    }
    std::optional<std::array<float, 4>> r;
    if (scanned->rect) {
        const auto& d = *scanned->rect;
        r = std::array<float, 4>{static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]),
                                 static_cast<float>(d[3])};
    }
    return InPlace{true, false, uri_link(scanned->uri, r)};
}

// The annotations a page's Annots array lists, when the page was read without it or the array is
// written apart as references alone (then read from its place): the parser would build the array,
// and with it an entry for every annotation it lists, for links that are then read in place.
std::optional<std::vector<ObjId>> annots_in_place(const Parser& parser, const Obj& page) {
    if (auto aside = annots_set_aside(parser, page)) return aside;
    auto id = reference_at(page, "Annots");
    auto body = id ? body_in_place(parser, *id) : std::nullopt;
    return body ? scan_references(*body) : std::nullopt;
}

// Also collects the other annotations that may show text, in order, into `shown`.
std::vector<Link> links(const Obj& page, const Matrix& pm, std::vector<ObjId>& read, std::vector<ObjId>& in_place_ids,
                        SeenLinks* seen, std::vector<Obj>& shown) {
    std::vector<Link> out;
    auto listed = seen ? annots_in_place(seen->parser, page) : std::nullopt;
    std::optional<Obj> annots;
    if (!listed) {
        annots = get(page, "Annots");
        if (!annots || !is_array(*annots)) return out;
    }
    std::vector<Obj> done;  // read here for the first time: dropped once the page has them
    size_t n = listed ? listed->size() : static_cast<size_t>(array_size(*annots));
    out.reserve(std::min(n, limits::PDF_LINKS_PER_PAGE_MAX));
    for (size_t i = 0; i < n && out.size() < limits::PDF_LINKS_PER_PAGE_MAX; ++i) {
        std::optional<SeenLinks::Link> link;
        ObjId deferred{};
        auto known = listed ? std::optional<ObjId>((*listed)[i])
                            : seen ? array_item_ref(*annots, static_cast<int>(i)) : std::nullopt;
        auto hit = known ? seen->by_id.find(*known) : decltype(seen->by_id.end()){};
        auto in_place = known && hit == seen->by_id.end() ? uri_link_in_place(seen->parser, *known) : std::nullopt;
        if (known && hit != seen->by_id.end()) {
            read.push_back(*known);
            // Its own copy of the text, as when the annotation is read again.
            link = SeenLinks::Link{std::make_shared<const std::string>(*hit->second.uri), hit->second.rect};
        } else if (in_place) {
            // Nothing is swept near it. The parser may still build it with an object stream opened
            // for the page or another object beside it: that copy goes, whatever it links to.
            if (in_place->link) in_place_ids.push_back(*known);
            else if (in_place->may_show) {
                // Alone: a form's thousands of fields would each have the parser build their stream,
                // and kept by the page alone, each is freed once shown.
                bool built = false;
                if (auto a = object_alone(seen->parser, *known, built); a && annotations::may_show_text(*a)) {
                    if (built) read.push_back(*known);
                    shown.push_back(*a);
                }
            }
            // Not kept: a page sharing it reads it in place again, the same.
            link = std::move(in_place->uri);
            if (!link) continue;
            deferred = *known;
        } else {
            // Alone where it stands in an object stream not yet opened: the parser would build every
            // object of the stream and keep all it cannot tell are unread (fonts' width arrays among
            // them), for each link the scan leaves to it (a URI with an escape).
            bool built = true;
            auto a = listed ? object_alone(seen->parser, *known, built) : array_item(*annots, static_cast<int>(i));
            if (!a || !is_dict(*a)) continue;
            auto id = id_of(*a);  // none when read alone, which leaves nothing to drop or keep
            if (id) read.push_back(*id);
            if (!is_link(*a)) {
                if (annotations::may_show_text(*a)) shown.push_back(*a);
                continue;
            }
            link = uri_link(*a);
            // Read once, a link is dropped from the cache whatever it points to: one inside the
            // document (most of a hyperlinked manual's) reads as nothing here, and in a file without
            // object streams no sweep would ever drop it.
            if (seen && id) {
                if (link) seen->by_id.emplace(*id, *link);
                done.push_back(*a);
            }
            if (!link) continue;
        }
        const auto& r = link->rect;
        float ax, ay, bx, by;
        pm.apply(r[0], r[1], ax, ay);
        pm.apply(r[2], r[3], bx, by);
        if (deferred.num != 0) link->uri.reset();
        out.push_back({std::move(link->uri), std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by),
                       deferred});
    }
    for (const Obj& a : done) forget_object(a);
    return out;
}

// The URI of a link read in place, read again now that a glyph falls in it: from its place, the
// same, or through the parser should its stream no longer be read so (what the parser then builds
// goes to `read`, to be swept).
std::shared_ptr<const std::string> uri_again(const Parser& parser, ObjId id, std::vector<ObjId>& read) {
    if (auto in_place = uri_link_in_place(parser, id); in_place && in_place->uri) return std::move(in_place->uri->uri);
    bool built = false;
    auto a = object_alone(parser, id, built);
    if (built) read.push_back(id);
    auto link = a && is_dict(*a) ? uri_link(*a) : std::nullopt;
    return link ? std::move(link->uri) : nullptr;
}

// Gives every upright glyph the first link (in Annots order) whose box holds the glyph's centre
// on its baseline. A grid over the links' extent keeps this linear in glyphs for real pages.
void assign_links(std::vector<Glyph>& glyphs, std::vector<Link>& ls, const Parser& parser, std::vector<ObjId>& read) {
    if (ls.empty()) return;
    constexpr int G = 32;
    float minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    for (const Link& l : ls) {
        if (!std::isfinite(l.x0) || !std::isfinite(l.x1) || !std::isfinite(l.y0) || !std::isfinite(l.y1)) continue;
        minx = std::min(minx, l.x0), miny = std::min(miny, l.y0);
        maxx = std::max(maxx, l.x1), maxy = std::max(maxy, l.y1);
    }
    if (!(minx <= maxx && miny <= maxy)) return;
    double cw = std::max(1e-6, (static_cast<double>(maxx) - minx) / G);
    double ch = std::max(1e-6, (static_cast<double>(maxy) - miny) / G);
    auto cell = [](double v, double lo, double w) {
        double c = std::floor((v - lo) / w);
        return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(G - 1)));
    };
    std::vector<std::vector<uint32_t>> grid(G * G);
    for (uint32_t i = 0; i < ls.size(); ++i) {
        const Link& l = ls[i];
        if (!std::isfinite(l.x0) || !std::isfinite(l.x1) || !std::isfinite(l.y0) || !std::isfinite(l.y1)) continue;
        int cx0 = cell(l.x0, minx, cw), cx1 = cell(l.x1, minx, cw);
        int cy0 = cell(l.y0, miny, ch), cy1 = cell(l.y1, miny, ch);
        for (int y = cy0; y <= cy1; ++y)
            for (int x = cx0; x <= cx1; ++x) grid[y * G + x].push_back(i);
    }
    for (Glyph& g : glyphs) {
        if (g.direction != 0) continue;
        float px = g.x + 0.5f * g.advance, py = g.y;
        if (!(px >= minx && px <= maxx && py >= miny && py <= maxy)) continue;
        const auto& bucket = grid[cell(py, miny, ch) * G + cell(px, minx, cw)];
        for (uint32_t i : bucket) {
            Link& l = ls[i];
            if (l.x0 <= px && px <= l.x1 && l.y0 <= py && py <= l.y1) {
                if (l.deferred.num != 0) l.uri = uri_again(parser, std::exchange(l.deferred, ObjId{}), read);
                g.link = l.uri;
                break;
            }
        }
    }
}

}  // namespace

OpenResult open(std::string_view bytes) {
    OpenResult r;
    Loaded l = load(bytes);
    if (l.parser) {
        r.document = Document{std::move(l.parser)};
        return r;
    }
    r.error = "Failed to parse PDF: " + l.error;
    if (l.needs_password) {
        r.needs_password = true;
        r.locked_pages = locked_page_count(bytes);
    }
    return r;
}

std::vector<Obj> pages(const Document& d, bool annots_aside) { return all_pages(d.qpdf, annots_aside); }

std::optional<std::array<float, 4>> rect(const std::optional<Obj>& o) {
    if (!o || !is_array(*o) || array_size(*o) < 4) return std::nullopt;
    std::array<float, 4> r;
    for (int i = 0; i < 4; ++i) {
        auto v = number(array_item(*o, i));
        if (!v) return std::nullopt;
        r[i] = static_cast<float>(*v);
    }
    return r;
}

std::optional<Obj> inherited(const Obj& page, std::string_view key) {
    Obj node = page;
    std::set<ObjId> visited;
    for (size_t level = 0; level <= limits::PDF_ANCESTOR_LEVELS_MAX; ++level) {
        if (auto v = get(node, key)) return v;
        auto parent = get(node, "Parent");
        if (!parent) return std::nullopt;
        auto pid = id_of(*parent);
        if (!pid || !visited.insert(*pid).second || !is_dict(*parent)) return std::nullopt;
        node = *parent;
    }
    return std::nullopt;
}

Page read_page(Extractor& ex, const Obj& page, SeenLinks* seen) {
    Page p;
    std::array<float, 4> media = rect(inherited(page, "MediaBox")).value_or(std::array<float, 4>{0, 0, 612, 792});
    std::array<float, 4> visible = media;
    if (auto crop = rect(inherited(page, "CropBox"))) {
        Box a = ordered(media), b = ordered(*crop);
        Box i{std::max(a.minx, b.minx), std::max(a.miny, b.miny), std::min(a.maxx, b.maxx), std::min(a.maxy, b.maxy)};
        if (i.maxx > i.minx && i.maxy > i.miny) visible = {i.minx, i.miny, i.maxx, i.maxy};
    }
    int64_t rot = 0;
    if (auto r = inherited(page, "Rotate"); r && is_integer(*r)) {
        rot = integer(r).value_or(0) % 360;
        if (rot < 0) rot += 360;
    }
    Box v = ordered(visible);
    float w = v.maxx - v.minx, h = v.maxy - v.miny;
    Matrix pm;
    switch (rot) {
        case 90: pm = {0, -1, 1, 0, -v.miny, v.maxx}, p.width = h, p.height = w; break;
        case 180: pm = {-1, 0, 0, -1, v.maxx, v.maxy}, p.width = w, p.height = h; break;
        case 270: pm = {0, 1, -1, 0, v.maxy, -v.minx}, p.width = h, p.height = w; break;
        default: pm = {1, 0, 0, 1, -v.minx, -v.miny}, p.width = w, p.height = h; break;
    }
    const Parser parser = seen ? seen->parser : Parser();
    FollowedReferences followed(parser);
    if (auto content = page_content(parser, page)) {
        PageContent pc;
        ex.run_page(*content, merged_resources(parser, page, p.read), pm, pc, parser);
        p.glyphs = std::move(pc.glyphs);
        p.images = std::move(pc.images);
        p.rules = std::move(pc.rules);
    }
    std::vector<Obj> shown;
    std::vector<Link> page_links = links(page, pm, p.read, p.links_in_place, seen, shown);
    if (!shown.empty()) annotations::show(ex, parser, shown, pm, p.glyphs);
    if (visible != media) {
        // Every direction is tested at its page-space position, so rotated text inside the visible
        // box is kept.
        std::erase_if(p.glyphs, [&](const Glyph& g) {
            float px, py;
            page_position(g, px, py);
            return !(px >= -2 && px <= p.width + 2 && py >= -2 && py <= p.height + 2);
        });
    }
    assign_links(p.glyphs, page_links, parser, p.read);
    // What the parser built to follow them may have opened object streams, to sweep with the rest.
    for (const ObjId& id : followed.take()) p.read.push_back(id);
    return p;
}

}  // namespace brevora::pdf::document
