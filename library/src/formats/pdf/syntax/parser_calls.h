// What the files that call the object parser share (objects.cpp, load.cpp, object_streams.cpp,
// page_tree.cpp): the guard round its calls and the side state kept with a loaded document. It
// includes the parser's headers, so it and the files including it stay compilable as C++17.
#pragma once

#include "formats/pdf/syntax/objects.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <map>
#include <new>
#include <set>

#include "runtime/failed_allocations.h"

namespace brevora::pdf::parser_calls {

// A parser error gives way to `fallback`. Memory exhaustion is never one: the parser turns some
// of it into warnings and short answers, so an allocation that failed during the call fails it.
template <typename F>
auto guarded(F&& f, decltype(f()) fallback) -> decltype(f()) {
    const uint64_t mark = runtime::failed_allocations();
    try {
        auto out = f();
        runtime::throw_if_exhausted_since(mark);
        return out;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        runtime::throw_if_exhausted_since(mark);
        return fallback;
    }
}

// The parser's calls are not const: they work on a copy of the handle, which shares the object.
inline QPDFObjectHandle h(const Obj& o) { return o.handle(); }

// What `read` takes from a present object: nothing for an absent one, the wrong type or a parser error.
template <typename T, typename F>
std::optional<T> value_of(const std::optional<Obj>& o, F&& read) {
    if (!o) return std::nullopt;
    return guarded([&]() -> std::optional<T> { return read(h(*o)); }, std::nullopt);
}

// Telling a reference apart does not read the object it points to.
inline std::optional<ObjId> reference_id(const QPDFObjectHandle& x) {
    if (!x.isIndirect()) return std::nullopt;
    QPDFObjGen g = x.getObjGen();
    if (g.getObj() <= 0) return std::nullopt;
    return ObjId{static_cast<uint32_t>(g.getObj()), static_cast<uint16_t>(g.getGen())};
}

// Where an object outside the object streams starts in the file.
struct Placed {
    int num;
    int gen;
    qpdf_offset_t offset;
    friend bool operator<(const Placed& a, const Placed& b) { return a.num != b.num ? a.num < b.num : a.gen < b.gen; }
};

// A decoded object stream, and its objects' places: object number and offset in `text`, sorted;
// npos for a number listed twice.
struct Decoded {
    // An object listed twice: the parser reads neither alone.
    static constexpr uint32_t TWICE = UINT32_MAX;

    int number = -1;
    std::string text;
    // Each object's place in the text, which a stream's stage cap keeps under 4 GiB: a stream of
    // links lists tens of thousands.
    std::vector<std::pair<int, uint32_t>> at;

    std::optional<size_t> place(int num) const {
        auto it = std::lower_bound(at.begin(), at.end(), num,
                                   [](const std::pair<int, uint32_t>& e, int n) { return e.first < n; });
        if (it == at.end() || it->first != num || it->second == TWICE) return std::nullopt;
        return it->second;
    }
};

// The object streams of a loaded file, and which of them have had their unread objects dropped;
// those some object was read from alone, and those objects; the file's bytes and where its other
// objects start; the object streams decoded last for `object_text` and reading alone.
struct Streams {
    bool mapped = false;
    // By object number, as the generation of an object in a stream is 0; one listed otherwise is
    // read as the parser reads it. Numbers alone: a manual has 100 k objects, kept to the end.
    std::map<int, std::vector<int>> members;
    std::vector<std::pair<int, int>> stream_of;  // (object, its stream), sorted
    std::set<int> swept;
    std::set<int> alone;
    std::set<int> read_alone;  // object numbers: in a stream, the generation is 0
    // The objects read alone, as parsed. Should the parser open their stream after all, it puts
    // its own copies in their place, and a call on one of them that opened it (a dictionary's key
    // test reads the value) would go on inside a freed object.
    std::map<int, QPDFObjectHandle> read_alone_kept;  // by object number
    // By stream read alone from and not swept: a direct value inside one object read alone from
    // it, and where it stands. Opening the stream gives that object a value of its own again, so
    // the entry stops being this one: the stream is then swept as if opened for it.
    struct Probe {
        QPDFObjGen og;
        std::string key;  // empty for an array's item
        int index = 0;
        QPDFObjectHandle value;
    };
    std::map<int, Probe> unswept_alone;
    int next_tested = 0;  // the stream sweep_opened tests first
    // By page object number: the Annots array written in a page read alone, left out of the page.
    std::map<int, std::vector<ObjId>> annots_aside;
    std::map<int, std::vector<QPDFObjGen>> read_elsewhere;  // by stream not swept yet: dropped at its sweep
    std::string_view bytes;
    std::string mended;  // the bytes the parser reads when they had to be mended (see load)
    std::vector<Placed> placed;  // sorted
    // The object streams decoded last, the latest first: a page's stream, and that of its links
    // and of its resources, are read in turn.
    std::vector<Decoded> recent;
    uint64_t decoded_total = 0;
};

// Owns the parser's side state with it.
struct DeleteParser {
    std::shared_ptr<Streams> streams;
    void operator()(QPDF* parser) const {
        // The parser allocates in its destructor, which must not throw when memory is short.
        runtime::FreeingScope freeing;
        delete parser;
    }
};

// The entry of a dictionary (or a stream's) as written, a reference left unread; none when absent.
std::optional<QPDFObjectHandle> entry_as_written(const Obj& dict, std::string_view key);

// The side state of a loaded document, its object streams mapped on the first call; a state of no
// streams for a parser not made by load.
Streams& streams_of(QPDF& q, const Parser& p);
// The object stream holding `og`; none when it is not in one.
std::optional<int> stream_holding(const Streams& st, QPDFObjGen og);
// Builds object `og` of an object stream by itself unless the parser opened that stream; true when
// it is read alone, now or before (see object_streams.cpp).
bool read_alone(QPDF& q, Streams& st, QPDFObjGen og, bool set_annots_aside = false);
// Lets go of object `og` read alone: null stands in its place in the parser's cache.
void let_go(QPDF& q, Streams& st, QPDFObjGen og);
// Opens the object stream holding `og` (when it is in one not yet swept) and drops its unread
// objects, and those read elsewhere.
void sweep_stream_of(QPDF& q, Streams& st, QPDFObjGen og);
// Sweeps the streams some object was read alone from that the parser opened since.
void sweep_opened(QPDF& q, Streams& st);

}  // namespace brevora::pdf::parser_calls
