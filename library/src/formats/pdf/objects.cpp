// The only file that calls the object parser (see objects.h): it includes no header of ours but
// objects.h, which keeps it compilable as C++17.
#include "formats/pdf/objects.h"

#include "base/ascii.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <map>
#include <new>
#include <set>

#include "base/core_limits.h"
#include "runtime/failed_allocations.h"

namespace brevora::pdf {

static_assert(sizeof(QPDFObjectHandle) <= sizeof(Obj) && alignof(QPDFObjectHandle) <= alignof(Obj),
              "Obj holds the parser's handle in place");

Obj::Obj() { new (storage_) QPDFObjectHandle(); }
Obj::Obj(const QPDFObjectHandle& h) { new (storage_) QPDFObjectHandle(h); }
Obj::Obj(const Obj& o) { new (storage_) QPDFObjectHandle(o.handle()); }
Obj::Obj(Obj&& o) noexcept { new (storage_) QPDFObjectHandle(std::move(o.held())); }
Obj& Obj::operator=(const Obj& o) {
    held() = o.handle();
    return *this;
}
Obj& Obj::operator=(Obj&& o) noexcept {
    held() = std::move(o.held());
    return *this;
}
Obj::~Obj() { held().~QPDFObjectHandle(); }

QPDFObjectHandle& Obj::held() { return *std::launder(reinterpret_cast<QPDFObjectHandle*>(storage_)); }
const QPDFObjectHandle& Obj::handle() const {
    return *std::launder(reinterpret_cast<const QPDFObjectHandle*>(storage_));
}

namespace {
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
QPDFObjectHandle h(const Obj& o) { return o.handle(); }

// What `read` takes from a present object: nothing for an absent one, the wrong type or a parser error.
template <typename T, typename F>
std::optional<T> value_of(const std::optional<Obj>& o, F&& read) {
    if (!o) return std::nullopt;
    return guarded([&]() -> std::optional<T> { return read(h(*o)); }, std::nullopt);
}

// Where an object outside the object streams starts in the file.
struct Placed {
    int num;
    int gen;
    qpdf_offset_t offset;
    friend bool operator<(const Placed& a, const Placed& b) { return a.num != b.num ? a.num < b.num : a.gen < b.gen; }
};

// The object streams of a loaded file, and which of them have had their unread objects dropped;
// the file's bytes and where its other objects start; the last object stream decoded for
// `object_text`, with its objects' places.
struct Streams {
    bool mapped = false;
    std::map<int, std::vector<QPDFObjGen>> members;
    std::vector<std::pair<QPDFObjGen, int>> stream_of;  // sorted; a vector: a manual has 100 k objects
    std::set<int> swept;
    std::map<int, std::vector<QPDFObjGen>> read_elsewhere;  // by stream not swept yet: dropped at its sweep
    std::string_view bytes;
    std::vector<Placed> placed;  // sorted
    int decoded_number = -1;
    std::string decoded;
    // Object number and offset in `decoded`, sorted; npos for a number listed twice. Vectors kept
    // from stream to stream: a manual's thousands of streams leave no scattered nodes behind.
    std::vector<std::pair<int, size_t>> decoded_at;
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

bool mentions_encryption(std::string_view s) {
    std::string l(s);
    ascii_lower_in_place(l);
    return l.find("password") != std::string::npos || l.find("encrypt") != std::string::npos;
}
}  // namespace

Loaded load(std::string_view bytes) {
    Loaded r;
    const uint64_t mark = runtime::failed_allocations();
    try {
        auto streams = std::make_shared<Streams>();
        streams->bytes = bytes;
        auto q = std::shared_ptr<QPDF>(new QPDF(), DeleteParser{streams});
        auto logger = QPDFLogger::create();
        logger->setOutputStreams(nullptr, nullptr);
        logger->setInfo(logger->discard());
        logger->setWarn(logger->discard());
        logger->setError(logger->discard());
        q->setLogger(logger);
        q->setSuppressWarnings(true);
        q->setAttemptRecovery(true);
        q->processMemoryFile("PDF", bytes.data(), bytes.size(), "");
        runtime::throw_if_exhausted_since(mark);  // a cross-reference table recovered with memory short
        r.parser = std::move(q);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const QPDFExc& e) {
        runtime::throw_if_exhausted_since(mark);
        r.error = e.getMessageDetail();
        r.needs_password = e.getErrorCode() == qpdf_e_password || mentions_encryption(r.error);
    } catch (const std::exception& e) {
        runtime::throw_if_exhausted_since(mark);
        r.error = e.what();
        r.needs_password = mentions_encryption(r.error);
    } catch (...) {
        runtime::throw_if_exhausted_since(mark);
        r.error = "unknown error";
    }
    return r;
}

namespace {

// Whether an object, once parsed, can be dropped from the parser's cache without changing what is
// read from the document: an annotation linking inside the document (its action written in place
// and carrying no URI), a destination (an array, or a dictionary holding only its target), a node
// of a name or number tree, an outline entry. Object streams in large hyperlinked files are mostly
// these, and the parser keeps every object of a stream it opened.
bool unread(QPDFObjectHandle o) {
    if (!o.isDictionary() && !o.isArray()) return false;
    // hasKey before getKey: reading an absent key builds a null object.
    auto direct_name = [&](const char* key, const char* value) {
        if (!o.hasKey(key)) return false;
        QPDFObjectHandle v = o.getKey(key);
        return !v.isIndirect() && v.isName() && v.getName() == value;
    };
    if (o.isDictionary() && direct_name("/Subtype", "/Link")) {
        if (o.hasKey("/Type") && !direct_name("/Type", "/Annot")) return false;
        if (!o.hasKey("/A")) return true;
        QPDFObjectHandle a = o.getKey("/A");
        return !a.isIndirect() && a.isDictionary() && !a.hasKey("/URI");
    }
    // A destination written as an array of its own: [page /XYZ ...] or [page /Fit...].
    if (o.isArray()) {
        if (o.getArrayNItems() < 2 || !o.getArrayItem(0).isIndirect()) return false;
        QPDFObjectHandle fit = o.getArrayItem(1);
        if (fit.isIndirect() || !fit.isName()) return false;
        std::string n = fit.getName();
        return n == "/XYZ" || n.rfind("/Fit", 0) == 0;
    }
    if (!o.isDictionary()) return false;
    if (!o.hasKey("/Limits") && !o.hasKey("/Title") && !o.hasKey("/D")) return false;
    std::set<std::string> keys = o.getKeys();
    auto only = [&](std::initializer_list<const char*> allowed) {
        for (const std::string& k : keys)
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return k == a; })) return false;
        return true;
    };
    // A node of a name or number tree below its root, and an outline entry: never read here.
    if (keys.count("/Limits") && only({"/Limits", "/Names", "/Nums", "/Kids"})) return true;
    if (keys.count("/Title") && keys.count("/Parent") &&
        only({"/Title", "/Parent", "/Prev", "/Next", "/First", "/Last", "/Count", "/Dest", "/A", "/SE", "/C", "/F"}))
        return true;
    if (!o.hasKey("/D") || keys.size() != 1) return false;
    QPDFObjectHandle d = o.getKey("/D");
    if (d.isIndirect() || !d.isArray() || d.getArrayNItems() < 2) return false;
    QPDFObjectHandle fit = d.getArrayItem(1);
    if (fit.isIndirect() || !fit.isName()) return false;
    std::string n = fit.getName();
    return n == "/XYZ" || n.rfind("/Fit", 0) == 0;
}

Streams& streams_of(QPDF& q, const Parser& p) {
    static thread_local Streams none;
    auto* deleter = std::get_deleter<DeleteParser>(p);
    if (!deleter) return none;
    Streams& st = *deleter->streams;
    if (!st.mapped) {
        st.mapped = true;
        for (const auto& [og, entry] : q.getXRefTable())
            if (entry.getType() == 2) {
                st.members[entry.getObjStreamNumber()].push_back(og);
                st.stream_of.emplace_back(og, entry.getObjStreamNumber());
            } else if (entry.getType() == 1) {
                st.placed.push_back({og.getObj(), og.getGen(), entry.getOffset()});
            }
        std::sort(st.placed.begin(), st.placed.end());
        // The table lists each object once, in order.
        std::sort(st.stream_of.begin(), st.stream_of.end());
    }
    return st;
}

// The object stream holding `og`; none when it is not in one.
std::optional<int> stream_holding(const Streams& st, QPDFObjGen og) {
    auto it = std::lower_bound(st.stream_of.begin(), st.stream_of.end(), og,
                               [](const std::pair<QPDFObjGen, int>& e, QPDFObjGen k) { return e.first < k; });
    if (it == st.stream_of.end() || it->first != og) return std::nullopt;
    return it->second;
}

// Opens the object stream holding `og` (when it is in one not yet swept) and drops its unread
// objects.
void sweep_stream_of(QPDF& q, Streams& st, QPDFObjGen og) {
    auto s = stream_holding(st, og);
    if (!s || !st.swept.insert(*s).second) return;
    try {
        q.getObject(og).getTypeCode();  // parses every object of the stream
        for (const QPDFObjGen& member : st.members[*s]) {
            if (unread(q.getObject(member))) q.replaceObject(member, QPDFObjectHandle::newNull());
        }
        if (auto it = st.read_elsewhere.find(*s); it != st.read_elsewhere.end()) {
            for (const QPDFObjGen& member : it->second) q.replaceObject(member, QPDFObjectHandle::newNull());
            st.read_elsewhere.erase(it);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

// Walks the page tree depth first in Kids order, each node written as a reference met once:
// `first_met` sees every object reached the first time (the tree's nodes and its pages); `page`
// then each dictionary without a Kids array. A node listed again, by itself or below itself, is
// skipped, so the walk ends on any tree.
template <typename FirstMet, typename PageFn>
void walk_page_tree(QPDF& q, FirstMet&& first_met, PageFn&& page) {
    std::set<QPDFObjGen> visited;
    std::vector<QPDFObjectHandle> todo{q.getRoot().getKey("/Pages")};
    while (!todo.empty()) {
        QPDFObjectHandle node = todo.back();
        todo.pop_back();
        if (node.isIndirect() && !visited.insert(node.getObjGen()).second) continue;
        first_met(node);
        if (!node.isDictionary()) continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            page(node);
            continue;
        }
        for (int i = kids.getArrayNItems() - 1; i >= 0; --i) todo.push_back(kids.getArrayItem(i));
    }
}

// Opens each object stream that holds a node of the page tree one at a time and drops its unread
// objects before the next: the page list is then read from the cache with the memory of one
// stream's objects at a time, not the whole file's.
void drop_unread_along_page_tree(QPDF& q, const Parser& p) {
    Streams& st = streams_of(q, p);
    if (st.members.empty()) return;
    walk_page_tree(
        q,
        [&](const QPDFObjectHandle& node) {
            if (node.isIndirect()) sweep_stream_of(q, st, node.getObjGen());
        },
        [](const QPDFObjectHandle&) {});
}

// The pages of a tree the parser refuses (a node that lists itself or an ancestor): each node
// once, so such a file loses no page that is reachable once.
std::vector<Obj> pages_meeting_each_node_once(QPDF& q) {
    std::vector<Obj> out;
    walk_page_tree(q, [](const QPDFObjectHandle&) {}, [&](const QPDFObjectHandle& page) { out.emplace_back(page); });
    return out;
}

}  // namespace

std::vector<Obj> all_pages(const Parser& p) {
    if (!p) return {};
    // Only a saving: a sweep that fails leaves the objects as they are.
    guarded(
        [&] {
            drop_unread_along_page_tree(*p, p);
            return true;
        },
        false);
    return guarded(
        [&] {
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

void forget_unread_near(const Parser& p, const std::vector<ObjId>& read, const std::vector<ObjId>& read_elsewhere) {
    if (!p || (read.empty() && read_elsewhere.empty())) return;
    guarded(
        [&] {
            Streams& st = streams_of(*p, p);
            for (const ObjId& id : read) sweep_stream_of(*p, st, QPDFObjGen(static_cast<int>(id.num), id.gen));
            // Dropping one the parser has not built would not keep it from building it with its stream.
            for (const ObjId& id : read_elsewhere) {
                QPDFObjGen og(static_cast<int>(id.num), id.gen);
                auto s = stream_holding(st, og);
                if (!s) continue;
                if (st.swept.count(*s)) p->replaceObject(og, QPDFObjectHandle::newNull());
                else st.read_elsewhere[*s].push_back(og);
            }
            return true;
        },
        false);
}

void forget_object(const Obj& o) {
    guarded(
        [&] {
            QPDFObjectHandle x = h(o);
            QPDF* q = x.getOwningQPDF();
            if (q && x.isIndirect()) q->replaceObject(x.getObjGen(), QPDFObjectHandle::newNull());
            return true;
        },
        false);
}

namespace {
// Decodes object stream `number` into `st.decoded` and reads its list of objects, as the parser
// does: /N pairs of object number and offset, the offsets counted from /First.
bool decode_object_stream(QPDF& q, Streams& st, int number) {
    if (st.decoded_number == number) return true;
    st.decoded_number = -1;
    st.decoded.clear();
    st.decoded_at.clear();
    QPDFObjectHandle s = q.getObject(number, 0);
    if (!s.isStream()) return false;
    QPDFObjectHandle d = s.getDict();
    if (!d.getKey("/Type").isNameAndEquals("/ObjStm")) return false;
    QPDFObjectHandle n = d.getKey("/N"), first = d.getKey("/First");
    if (!n.isInteger() || !first.isInteger() || n.getIntValue() < 0 || first.getIntValue() < 0) return false;
    if (st.decoded_total >= limits::PDF_LINK_STREAM_BYTES_MAX) return false;
    auto data = s.getStreamData(qpdf_dl_generalized);
    if (!data) return false;
    st.decoded_total += data->getSize();
    if (data->getSize() > limits::PDF_STREAM_STAGE_MAX_BYTES) return false;
    st.decoded.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    data.reset();
    size_t at = 0;
    auto integer = [&](long long& v) {
        while (at < st.decoded.size() && std::string_view(" \t\r\n\f\0", 6).find(st.decoded[at]) != std::string_view::npos) ++at;
        size_t b = at;
        while (at < st.decoded.size() && st.decoded[at] >= '0' && st.decoded[at] <= '9' && at - b < 12) ++at;
        if (at == b) return false;
        v = std::stoll(st.decoded.substr(b, at - b));
        return true;
    };
    const long long count = n.getIntValue(), from = first.getIntValue();
    for (long long i = 0; i < count; ++i) {
        long long num = 0, offset = 0;
        if (!integer(num) || !integer(offset)) return false;
        if (from + offset >= static_cast<long long>(st.decoded.size())) return false;
        st.decoded_at.emplace_back(static_cast<int>(num), static_cast<size_t>(from + offset));
    }
    std::stable_sort(st.decoded_at.begin(), st.decoded_at.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < st.decoded_at.size(); ++i) {
        if (kept > 0 && st.decoded_at[kept - 1].first == st.decoded_at[i].first)
            st.decoded_at[kept - 1].second = std::string::npos;
        else
            st.decoded_at[kept++] = st.decoded_at[i];
    }
    st.decoded_at.resize(kept);
    st.decoded_number = number;
    return true;
}
}  // namespace

std::optional<ObjectText> object_text(const Parser& p, ObjId id) {
    if (!p) return std::nullopt;
    return guarded(
        [&]() -> std::optional<ObjectText> {
            if (p->isEncrypted()) return std::nullopt;  // strings in place are encrypted
            Streams& st = streams_of(*p, p);
            QPDFObjGen og(static_cast<int>(id.num), id.gen);
            if (auto s = stream_holding(st, og)) {
                if (!decode_object_stream(*p, st, *s)) return std::nullopt;
                auto at = std::lower_bound(st.decoded_at.begin(), st.decoded_at.end(), og.getObj(),
                                           [](const std::pair<int, size_t>& e, int n) { return e.first < n; });
                if (at == st.decoded_at.end() || at->first != og.getObj() || at->second == std::string::npos)
                    return std::nullopt;
                return ObjectText{std::string_view(st.decoded).substr(at->second), true};
            }
            Placed key{og.getObj(), og.getGen(), 0};
            auto it = std::lower_bound(st.placed.begin(), st.placed.end(), key);
            if (it == st.placed.end() || it->num != key.num || it->gen != key.gen) return std::nullopt;
            if (it->offset < 0 || static_cast<uint64_t>(it->offset) >= st.bytes.size()) return std::nullopt;
            return ObjectText{st.bytes.substr(static_cast<size_t>(it->offset)), false};
        },
        std::nullopt);
}

std::optional<Obj> object_at(const Parser& p, ObjId id) {
    if (!p) return std::nullopt;
    return guarded(
        [&]() -> std::optional<Obj> {
            QPDFObjectHandle o = p->getObject(static_cast<int>(id.num), id.gen);
            if (o.isNull()) return std::nullopt;
            return Obj(o);
        },
        std::nullopt);
}

Obj parse_object(std::string_view text) {
    return guarded([&] { return Obj(QPDFObjectHandle::parse(std::string(text))); }, Obj());
}

Obj new_dictionary() { return Obj(QPDFObjectHandle::newDictionary()); }

std::vector<std::pair<std::string, Obj>> entries(const Obj& dict) {
    return guarded(
        [&] {
            std::vector<std::pair<std::string, Obj>> out;
            QPDFObjectHandle d = h(dict);
            if (!d.isDictionary()) return out;
            for (auto& [k, v] : d.getDictAsMap()) {
                if (v.isNull()) continue;
                out.emplace_back(k.size() > 0 && k[0] == '/' ? k.substr(1) : k, Obj(v));
            }
            return out;
        },
        {});
}

void set_entry(Obj& dict, std::string_view key, const Obj& value) {
    guarded(
        [&] {
            QPDFObjectHandle d = h(dict);
            if (d.isDictionary()) d.replaceKey("/" + std::string(key), value.handle());
            return true;
        },
        false);
}

namespace {
// Telling a reference apart does not read the object it points to.
std::optional<ObjId> reference_id(const QPDFObjectHandle& x) {
    if (!x.isIndirect()) return std::nullopt;
    QPDFObjGen g = x.getObjGen();
    if (g.getObj() <= 0) return std::nullopt;
    return ObjId{static_cast<uint32_t>(g.getObj()), static_cast<uint16_t>(g.getGen())};
}
}  // namespace

std::optional<ObjId> array_item_ref(const Obj& a, int i) {
    return guarded(
        [&]() -> std::optional<ObjId> {
            QPDFObjectHandle arr = h(a);
            if (!arr.isArray() || i < 0 || i >= arr.getArrayNItems()) return std::nullopt;
            return reference_id(arr.getArrayItem(i));
        },
        std::nullopt);
}

std::optional<ObjId> id_of(const Obj& o) {
    return guarded(
        [&]() -> std::optional<ObjId> {
            return reference_id(h(o));
        },
        std::nullopt);
}

bool is_dict(const Obj& o) { return guarded([&] { return h(o).isDictionary(); }, false); }
bool is_array(const Obj& o) { return guarded([&] { return h(o).isArray(); }, false); }
bool is_stream(const Obj& o) { return guarded([&] { return h(o).isStream(); }, false); }
bool is_name(const Obj& o) { return guarded([&] { return h(o).isName(); }, false); }
bool is_string(const Obj& o) { return guarded([&] { return h(o).isString(); }, false); }
bool is_integer(const Obj& o) { return guarded([&] { return h(o).isInteger(); }, false); }
bool is_real(const Obj& o) { return guarded([&] { return h(o).isReal(); }, false); }
bool is_bool(const Obj& o) { return guarded([&] { return h(o).isBool(); }, false); }

std::optional<Obj> get(const Obj& dict, std::string_view key) {
    return guarded(
        [&]() -> std::optional<Obj> {
            QPDFObjectHandle d = h(dict);
            if (d.isStream()) d = d.getDict();
            if (!d.isDictionary()) return std::nullopt;
            std::string k = "/" + std::string(key);
            if (!d.hasKey(k)) return std::nullopt;
            QPDFObjectHandle v = d.getKey(k);
            if (v.isNull()) return std::nullopt;
            return Obj(v);
        },
        std::nullopt);
}

std::optional<Obj> get_stored(const Obj& dict, std::string_view key) {
    auto v = get(dict, key);
    if (!v) return std::nullopt;
    if (guarded([&] { return h(*v).isIndirect(); }, true)) return std::nullopt;
    return v;
}

int array_size(const Obj& a) {
    return guarded([&] { return h(a).isArray() ? h(a).getArrayNItems() : 0; }, 0);
}

std::optional<Obj> array_item(const Obj& a, int i) {
    return guarded(
        [&]() -> std::optional<Obj> {
            QPDFObjectHandle arr = h(a);
            if (!arr.isArray() || i < 0 || i >= arr.getArrayNItems()) return std::nullopt;
            QPDFObjectHandle v = arr.getArrayItem(i);
            if (v.isNull()) return std::nullopt;
            return Obj(v);
        },
        std::nullopt);
}

std::optional<Obj> array_item_stored(const Obj& a, int i) {
    auto v = array_item(a, i);
    if (!v) return std::nullopt;
    if (guarded([&] { return h(*v).isIndirect(); }, true)) return std::nullopt;
    return v;
}

std::optional<double> number(const std::optional<Obj>& o) {
    return value_of<double>(o, [](QPDFObjectHandle v) -> std::optional<double> {
        if (v.isInteger()) return static_cast<double>(v.getIntValue());
        if (v.isReal()) return v.getNumericValue();
        return std::nullopt;
    });
}

std::optional<int64_t> integer(const std::optional<Obj>& o) {
    return value_of<int64_t>(o, [](QPDFObjectHandle v) -> std::optional<int64_t> {
        if (v.isInteger()) return static_cast<int64_t>(v.getIntValue());
        return std::nullopt;
    });
}

std::optional<bool> boolean(const std::optional<Obj>& o) {
    return value_of<bool>(o, [](QPDFObjectHandle v) -> std::optional<bool> {
        if (v.isBool()) return v.getBoolValue();
        return std::nullopt;
    });
}

std::string type_name(const Obj& o) {
    return guarded([&] { return std::string(h(o).getTypeName()); }, std::string("unknown"));
}

std::optional<std::string> name_bytes(const std::optional<Obj>& o) {
    return value_of<std::string>(o, [](QPDFObjectHandle v) -> std::optional<std::string> {
        if (!v.isName()) return std::nullopt;
        std::string n = v.getName();
        if (!n.empty() && n[0] == '/') n.erase(0, 1);
        return n;
    });
}

std::optional<std::string> string_bytes(const std::optional<Obj>& o) {
    return value_of<std::string>(o, [](QPDFObjectHandle v) -> std::optional<std::string> {
        if (!v.isString()) return std::nullopt;
        return v.getStringValue();
    });
}

std::optional<std::string> raw_stream(const Obj& stream) {
    return guarded(
        [&]() -> std::optional<std::string> {
            QPDFObjectHandle s = h(stream);
            if (!s.isStream()) return std::nullopt;
            auto buf = s.getRawStreamData();
            if (!buf) return std::string();
            return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
        },
        std::nullopt);
}

}  // namespace brevora::pdf
