// The page tree: its pages in order, read with as little of the file's object streams in memory
// as the tree allows, and read to the end on a tree that lists a node twice.
#include "formats/pdf/syntax/parser_calls.h"

#include <qpdf/QPDFExc.hh>

namespace brevora::pdf {

namespace {

using parser_calls::guarded;
using parser_calls::h;
using parser_calls::read_alone;
using parser_calls::reference_id;
using parser_calls::Streams;
using parser_calls::streams_of;
using parser_calls::sweep_stream_of;

// Walks the page tree depth first in Kids order, each node written as a reference met once:
// `first_met` sees every object reached the first time (the tree's nodes and its pages); `page`
// then each dictionary without a Kids array. A node listed again, by itself or below itself, is
// skipped, so the walk ends on any tree; true when one was.
template <typename FirstMet, typename PageFn>
bool walk_page_tree(QPDF& q, FirstMet&& first_met, PageFn&& page) {
    bool again = false;
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> todo{q.getRoot().getKey("/Pages")};
    while (!todo.empty()) {
        QPDFObjectHandle node = todo.back();
        todo.pop_back();
        if (node.isIndirect() && !visited.insert(node.getObjGen()).second) {
            again = true;
            continue;
        }
        first_met(node);
        if (!node.isDictionary()) continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            page(node);
            continue;
        }
        for (int i = kids.getArrayNItems() - 1; i >= 0; --i) todo.push_back(kids.getArrayItem(i));
    }
    return again;
}

// Reads each node of the page tree held in an object stream by itself; where that cannot be, opens
// the stream and drops its unread objects before the next: the page list is then read from the
// cache with the memory of the tree and one stream's objects at a time, not the whole file's.
// True when the tree lists a node more than once.
bool read_page_tree_alone(QPDF& q, const Parser& p, bool annots_aside) {
    Streams& st = streams_of(q, p);
    if (st.members.empty()) return walk_page_tree(q, [](const QPDFObjectHandle&) {}, [](const QPDFObjectHandle&) {});
    // The catalog is read alone too: to find it the parser would open its stream, and a page of
    // links may have put tens of thousands of links and actions beside it. Where it cannot be read
    // so, the parser opens that stream, and what else it holds is read from there.
    if (QPDFObjectHandle root = q.getTrailer().getKey("/Root"); root.isIndirect())
        if (!read_alone(q, st, root.getObjGen(), false)) sweep_stream_of(q, st, root.getObjGen());
    bool again = walk_page_tree(
        q,
        [&](const QPDFObjectHandle& node) {
            if (node.isIndirect() && !read_alone(q, st, node.getObjGen(), annots_aside))
                sweep_stream_of(q, st, node.getObjGen());
        },
        [](const QPDFObjectHandle&) {});
    if (!again) return false;
    // The parser lists a page met twice as a copy of it, which would be known by no number here:
    // the pages get their Annots entry back.
    for (const auto& [num, refs] : st.annots_aside) {
        st.read_alone.erase(num);
        read_alone(q, st, QPDFObjGen(num, 0));
    }
    st.annots_aside.clear();
    return true;
}

// The pages of a tree that lists a node twice, or that the parser refuses (a node that lists itself
// or an ancestor): each node once, so such a file loses no page that is reachable once.
std::vector<Obj> pages_meeting_each_node_once(QPDF& q) {
    std::vector<Obj> out;
    walk_page_tree(q, [](const QPDFObjectHandle&) {}, [&](const QPDFObjectHandle& page) { out.emplace_back(page); });
    return out;
}

}  // namespace

std::vector<Obj> all_pages(const Parser& p, bool annots_aside) {
    if (!p) return {};
    // Only a saving: a sweep that fails leaves the objects as they are.
    const bool repeats = guarded([&] { return read_page_tree_alone(*p, p, annots_aside); }, false);
    return guarded(
        [&] {
            // A page object is one page, however often the tree lists it: the parser's own list
            // would hold a copy of it for each listing (a million from a 6 MB file).
            if (repeats) return pages_meeting_each_node_once(*p);
            std::vector<Obj> out;
            try {
                for (const QPDFObjectHandle& page : p->getAllPages()) out.emplace_back(page);
            } catch (const QPDFExc&) {
                return pages_meeting_each_node_once(*p);
            }
            return out;
        },
        {});
}

std::optional<std::vector<ObjId>> annots_set_aside(const Parser& p, const Obj& page) {
    if (!p) return std::nullopt;
    return guarded(
        [&]() -> std::optional<std::vector<ObjId>> {
            auto id = reference_id(h(page));
            if (!id) return std::nullopt;
            const Streams& st = streams_of(*p, p);
            auto it = st.annots_aside.find(static_cast<int>(id->num));
            if (id->gen != 0 || it == st.annots_aside.end()) return std::nullopt;
            return it->second;
        },
        std::nullopt);
}

}  // namespace brevora::pdf
