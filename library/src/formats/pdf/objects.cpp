// The only file that calls the object parser (see objects.h): the headers of ours it includes stay
// compilable as C++17, as it must.
#include "formats/pdf/objects.h"

#include "base/ascii.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <map>
#include <new>
#include <set>

#include "base/core_limits.h"
#include "formats/pdf/link_scan.h"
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

// Telling a reference apart does not read the object it points to.
std::optional<ObjId> reference_id(const QPDFObjectHandle& x) {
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
    int number = -1;
    std::string text;
    std::vector<std::pair<int, size_t>> at;

    std::optional<size_t> place(int num) const {
        auto it = std::lower_bound(at.begin(), at.end(), num,
                                   [](const std::pair<int, size_t>& e, int n) { return e.first < n; });
        if (it == at.end() || it->first != num || it->second == std::string::npos) return std::nullopt;
        return it->second;
    }
};

// The object streams of a loaded file, and which of them have had their unread objects dropped;
// those some object was read from alone, and those objects; the file's bytes and where its other
// objects start; the object streams decoded last for `object_text` and reading alone.
struct Streams {
    bool mapped = false;
    std::map<int, std::vector<QPDFObjGen>> members;
    std::vector<std::pair<QPDFObjGen, int>> stream_of;  // sorted; a vector: a manual has 100 k objects
    std::set<int> swept;
    std::set<int> alone;
    std::set<int> read_alone;  // object numbers: in a stream, the generation is 0
    // The objects read alone, as parsed. Should the parser open their stream after all, it puts
    // its own copies in their place, and a call on one of them that opened it (a dictionary's key
    // test reads the value) would go on inside a freed object.
    std::vector<QPDFObjectHandle> read_alone_kept;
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

bool mentions_encryption(std::string_view s) {
    std::string l(s);
    ascii_lower_in_place(l);
    return l.find("password") != std::string::npos || l.find("encrypt") != std::string::npos;
}
}  // namespace

namespace {
bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool delimiter(char c) { return blank(c) || std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

// The run of digits ending just before `end` (after blanks); empty when there is none.
std::string_view digits_before(std::string_view s, size_t& end) {
    while (end > 0 && blank(s[end - 1])) --end;
    size_t from = end;
    while (from > 0 && s[from - 1] >= '0' && s[from - 1] <= '9') --from;
    std::string_view d = s.substr(from, end - from);
    end = from;
    return d;
}

// The run of digits starting at `at` (after blanks); empty when there is none.
std::string_view digits_after(std::string_view s, size_t& at) {
    while (at < s.size() && blank(s[at])) ++at;
    size_t from = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    return s.substr(from, at - from);
}

// The bytes with each stream /Length that names its own object ("4 0 obj << /Length 4 0 R >>")
// written as null: the parser resolves a stream's length while it reads that very object, and
// then takes the whole object for null. A stream without a usable length ends at its endstream.
// None when the file has no such length.
std::optional<std::string> without_own_lengths(std::string_view bytes) {
    constexpr std::string_view KEY = "/Length";
    // How far back from the key its object's "N G obj" is looked for.
    constexpr size_t HEADER_REACH = 4096;
    std::optional<std::string> out;
    for (size_t at = bytes.find(KEY); at != std::string_view::npos; at = bytes.find(KEY, at + KEY.size())) {
        size_t i = at + KEY.size();
        if (i >= bytes.size() || !delimiter(bytes[i])) continue;  // /Length1 of a font program
        size_t value = i;
        while (value < bytes.size() && blank(bytes[value])) ++value;
        std::string_view num = digits_after(bytes, i), gen = digits_after(bytes, i);
        while (i < bytes.size() && blank(bytes[i])) ++i;
        if (num.empty() || gen.empty() || i >= bytes.size() || bytes[i] != 'R') continue;
        size_t value_end = i + 1;
        if (value_end < bytes.size() && !delimiter(bytes[value_end])) continue;
        size_t from = at > HEADER_REACH ? at - HEADER_REACH : 0;
        size_t obj = bytes.substr(from, at - from).rfind("obj");
        if (obj == std::string_view::npos) continue;
        size_t end = from + obj;
        if (end + 3 < bytes.size() && !delimiter(bytes[end + 3])) continue;
        std::string_view own_gen = digits_before(bytes, end), own_num = digits_before(bytes, end);
        if (own_num.empty() || own_gen.empty() || (end > 0 && !delimiter(bytes[end - 1]))) continue;
        if (own_num.find_first_not_of('0') == std::string_view::npos) continue;
        auto trimmed = [](std::string_view d) { return d.substr(std::min(d.find_first_not_of('0'), d.size() - 1)); };
        if (trimmed(own_num) != trimmed(num) || trimmed(own_gen) != trimmed(gen)) continue;
        if (!out) out.emplace(bytes);
        // "N G R" is at least five bytes: "null" and blanks take its place.
        out->replace(value, value_end - value, "null" + std::string(value_end - value - 4, ' '));
    }
    return out;
}
}  // namespace

Loaded load(std::string_view bytes) {
    Loaded r;
    const uint64_t mark = runtime::failed_allocations();
    try {
        auto streams = std::make_shared<Streams>();
        if (auto mended = without_own_lengths(bytes)) {
            streams->mended = std::move(*mended);
            bytes = streams->mended;
        }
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

// Decodes object stream `number` and reads its list of objects, as the parser does: /N pairs of
// object number and offset, the offsets counted from /First. Kept among the recent ones (the
// least recent dropped past their count or bytes); none when it cannot be read so.
const Decoded* decode_object_stream(QPDF& q, Streams& st, int number) {
    auto& recent = st.recent;
    for (size_t i = 0; i < recent.size(); ++i)
        if (recent[i].number == number) {
            std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i),
                        recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return &recent.front();
        }
    QPDFObjectHandle s = q.getObject(number, 0);
    if (!s.isStream()) return nullptr;
    QPDFObjectHandle d = s.getDict();
    if (!d.getKey("/Type").isNameAndEquals("/ObjStm")) return nullptr;
    QPDFObjectHandle n = d.getKey("/N"), first = d.getKey("/First");
    if (!n.isInteger() || !first.isInteger() || n.getIntValue() < 0 || first.getIntValue() < 0) return nullptr;
    if (st.decoded_total >= limits::PDF_LINK_STREAM_BYTES_MAX) return nullptr;
    auto data = s.getStreamData(qpdf_dl_generalized);
    if (!data) return nullptr;
    st.decoded_total += data->getSize();
    if (data->getSize() > limits::PDF_STREAM_STAGE_MAX_BYTES) return nullptr;
    // The least recent entry's buffers are reused once the count is reached.
    if (recent.size() < limits::PDF_OBJECT_STREAMS_KEPT) recent.emplace_back();
    std::rotate(recent.begin(), recent.end() - 1, recent.end());
    Decoded& out = recent.front();
    out.number = -1;
    out.text.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    out.at.clear();
    data.reset();
    size_t total = 0;
    for (size_t i = 0; i < recent.size(); ++i) {
        total += recent[i].text.size();
        if (i > 0 && total > limits::PDF_OBJECT_STREAMS_KEPT_BYTES) {
            recent.resize(i);
            break;
        }
    }
    const std::string& text = out.text;
    size_t at = 0;
    auto integer = [&](long long& v) {
        while (at < text.size() && std::string_view(" \t\r\n\f\0", 6).find(text[at]) != std::string_view::npos) ++at;
        size_t b = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - b < 12) ++at;
        // A longer run is one number to the parser: read in two, the places would shift.
        if (at == b || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return false;
        v = std::stoll(text.substr(b, at - b));
        return true;
    };
    const long long count = n.getIntValue(), from = first.getIntValue();
    for (long long i = 0; i < count; ++i) {
        long long num = 0, offset = 0;
        if (!integer(num) || !integer(offset)) return nullptr;
        if (from + offset >= static_cast<long long>(text.size())) return nullptr;
        out.at.emplace_back(static_cast<int>(num), static_cast<size_t>(from + offset));
    }
    std::stable_sort(out.at.begin(), out.at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < out.at.size(); ++i) {
        if (kept > 0 && out.at[kept - 1].first == out.at[i].first)
            out.at[kept - 1].second = std::string::npos;
        else
            out.at[kept++] = out.at[i];
    }
    out.at.resize(kept);
    out.number = number;
    return &out;
}

// Builds object `og` of an object stream by itself, as the parser reads it there, unless the
// parser opened that stream: it would parse every object of the stream, and a hyperlinked page's
// stream holds its links and their destinations, which nothing here reads. True when the object
// is read alone, now or before. Should the parser still open the stream, it reads every object
// again, the same; it is swept only through an object the parser built from it.
bool read_alone(QPDF& q, Streams& st, QPDFObjGen og, bool set_annots_aside = false) {
    auto s = stream_holding(st, og);
    if (!s || st.swept.count(*s) || q.isEncrypted()) return false;
    if (st.read_alone.count(og.getObj())) return true;
    const Decoded* decoded = decode_object_stream(q, st, *s);
    auto at = decoded ? decoded->place(og.getObj()) : std::nullopt;
    if (!at) return false;
    const std::string_view text = std::string_view(decoded->text).substr(*at);
    // A page's own array of annotations would give the parser an entry for every link it lists
    // (an index page lists thousands); the links are read from their place in the file instead.
    std::optional<ReferenceEntry> annots;
    std::string cut;
    if (set_annots_aside) annots = find_reference_list(text, "Annots");
    if (annots) {
        std::string_view dict = text.substr(0, annots->end);
        cut.reserve(dict.size() - (annots->to - annots->from) + 1);
        cut.append(dict.substr(0, annots->from)).append(" ").append(dict.substr(annots->to));
    }
    // Read in place: the parser reads from the object's place on, as in the stream itself.
    const std::string_view source = annots ? std::string_view(cut) : std::string_view(decoded->text);
    Buffer view(reinterpret_cast<unsigned char*>(const_cast<char*>(source.data())), source.size());
    auto input = std::make_shared<BufferInputSource>("object stream", &view);
    input->seek(annots ? 0 : static_cast<qpdf_offset_t>(*at), SEEK_SET);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();  // as the parser's own: a number may end the stream
    bool empty = false;
    QPDFObjectHandle o = QPDFObjectHandle::parse(input, "object stream", tokenizer, empty, nullptr, &q);
    if (empty) return false;
    q.replaceObject(og, o);
    if (annots) st.annots_aside[og.getObj()] = std::move(annots->refs);
    st.read_alone_kept.push_back(o);
    st.read_alone.insert(og.getObj());
    st.alone.insert(*s);
    return true;
}

// Opens the object stream holding `og` (when it is in one not yet swept) and drops its unread
// objects, and those read elsewhere.
void sweep_stream_of(QPDF& q, Streams& st, QPDFObjGen og) {
    auto s = stream_holding(st, og);
    // An object read alone says nothing of its stream, which sweeping would open; one the parser
    // built opened it.
    if (!s || (st.alone.count(*s) && st.read_alone.count(og.getObj())) || !st.swept.insert(*s).second) return;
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
void read_page_tree_alone(QPDF& q, const Parser& p, bool annots_aside) {
    Streams& st = streams_of(q, p);
    if (st.members.empty()) return;
    // The parser opened the catalog's stream to find the tree: what else it holds is read from there.
    if (QPDFObjectHandle root = q.getRoot(); root.isIndirect()) sweep_stream_of(q, st, root.getObjGen());
    bool again = walk_page_tree(
        q,
        [&](const QPDFObjectHandle& node) {
            if (node.isIndirect() && !read_alone(q, st, node.getObjGen(), annots_aside))
                sweep_stream_of(q, st, node.getObjGen());
        },
        [](const QPDFObjectHandle&) {});
    if (!again) return;
    // The parser lists a page met twice as a copy of it, which would be known by no number here:
    // the pages get their Annots entry back.
    for (const auto& [num, refs] : st.annots_aside) {
        st.read_alone.erase(num);
        read_alone(q, st, QPDFObjGen(num, 0));
    }
    st.annots_aside.clear();
}

// The pages of a tree the parser refuses (a node that lists itself or an ancestor): each node
// once, so such a file loses no page that is reachable once.
std::vector<Obj> pages_meeting_each_node_once(QPDF& q) {
    std::vector<Obj> out;
    walk_page_tree(q, [](const QPDFObjectHandle&) {}, [&](const QPDFObjectHandle& page) { out.emplace_back(page); });
    return out;
}

}  // namespace

std::vector<Obj> all_pages(const Parser& p, bool annots_aside) {
    if (!p) return {};
    // Only a saving: a sweep that fails leaves the objects as they are.
    guarded(
        [&] {
            read_page_tree_alone(*p, p, annots_aside);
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


std::optional<ObjectText> object_text(const Parser& p, ObjId id) {
    if (!p) return std::nullopt;
    return guarded(
        [&]() -> std::optional<ObjectText> {
            if (p->isEncrypted()) return std::nullopt;  // strings in place are encrypted
            Streams& st = streams_of(*p, p);
            QPDFObjGen og(static_cast<int>(id.num), id.gen);
            if (auto s = stream_holding(st, og)) {
                const Decoded* decoded = decode_object_stream(*p, st, *s);
                auto at = decoded ? decoded->place(og.getObj()) : std::nullopt;
                if (!at) return std::nullopt;
                return ObjectText{std::string_view(decoded->text).substr(*at), true};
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

std::optional<Obj> catalog(const Parser& p) {
    if (!p) return std::nullopt;
    return guarded(
        [&]() -> std::optional<Obj> {
            QPDFObjectHandle root = p->getTrailer().getKey("/Root");
            if (!root.isDictionary()) return std::nullopt;
            return Obj(root);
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

namespace {
// The entry of a dictionary (or a stream's) as written, a reference left unread; none when absent.
std::optional<QPDFObjectHandle> entry_as_written(const Obj& dict, std::string_view key) {
    QPDFObjectHandle d = h(dict);
    if (d.isStream()) d = d.getDict();
    if (!d.isDictionary()) return std::nullopt;
    // Not hasKey: it reads the value, which would open the object stream holding it.
    QPDFObjectHandle v = d.getKey("/" + std::string(key));
    if (!v.isIndirect() && v.isNull()) return std::nullopt;
    return v;
}
}  // namespace

namespace {
// The side state of a parser whose file has object streams to read objects alone from; none for
// any other, which then reads as the parser reads it.
Streams* with_object_streams(const Parser& p) {
    if (!p || p->isEncrypted()) return nullptr;
    Streams& st = streams_of(*p, p);
    return st.members.empty() ? nullptr : &st;
}
}  // namespace

std::optional<Obj> get_alone(const Parser& p, const Obj& dict, std::string_view key) {
    if (Streams* st = with_object_streams(p)) {
        guarded(
            [&] {
                auto v = entry_as_written(dict, key);
                if (v && v->isIndirect()) read_alone(*p, *st, v->getObjGen());
                return true;
            },
            false);
    }
    return get(dict, key);
}

std::vector<std::pair<std::string, Obj>> entries_alone(const Parser& p, const Obj& dict) {
    if (Streams* st = with_object_streams(p)) {
        guarded(
            [&] {
                QPDFObjectHandle d = h(dict);
                if (!d.isDictionary()) return false;
                // Before entries(), which reads every value.
                for (auto& [k, v] : d.getDictAsMap())
                    if (v.isIndirect()) read_alone(*p, *st, v.getObjGen());
                return true;
            },
            false);
    }
    return entries(dict);
}

std::optional<ObjId> reference_at(const Obj& dict, std::string_view key) {
    return guarded(
        [&]() -> std::optional<ObjId> {
            auto v = entry_as_written(dict, key);
            return v ? reference_id(*v) : std::nullopt;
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

std::optional<std::string> text_string(const std::optional<Obj>& o) {
    return value_of<std::string>(o, [](QPDFObjectHandle v) -> std::optional<std::string> {
        if (!v.isString()) return std::nullopt;
        return v.getUTF8Value();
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
