// The object streams of a loaded document: which objects can be read alone from them instead of
// the parser building every object of a stream, which to drop once read, and where an object's
// text stands for a reader of its own.
#include "formats/pdf/syntax/parser_calls.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>

#include "base/core_limits.h"
#include "formats/pdf/syntax/filters.h"
#include "formats/pdf/syntax/link_scan.h"
#include "runtime/budgets.h"
#include "runtime/huge_pages.h"
#include "runtime/kept_memory.h"

namespace brevora::pdf {

namespace parser_calls {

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

// Takes a stream's decoded bytes straight into a string, up to a stream's stage cap: the parser's
// own buffer would hold them a second time while they are copied out.
class IntoString : public Pipeline {
public:
    explicit IntoString(std::string& out) : Pipeline("object stream", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t len) override {
        if (over_ || len > limits::PDF_STREAM_STAGE_MAX_BYTES - out_.size()) {
            over_ = true;
            return;
        }
        runtime::grow_huge(out_, len);
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    bool over() const { return over_; }

private:
    std::string& out_;
    bool over_ = false;
};

// Whether a stream's only filter is Flate, with no parameters.
bool lone_flate(QPDFObjectHandle d) {
    if (d.hasKey("/DecodeParms") && !d.getKey("/DecodeParms").isNull()) return false;
    QPDFObjectHandle f = d.getKey("/Filter");
    if (f.isArray() && f.getArrayNItems() == 1) f = f.getArrayItem(0);
    return f.isNameAndEquals("/FlateDecode");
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
    // The least recent entry's buffers are reused once the count is reached: the first few
    // streams whatever their size, more while all those kept are small (a hyperlinked manual's
    // pages read their links and actions from many small streams in turn).
    size_t kept_bytes = 0;
    for (const Decoded& r : recent) kept_bytes += r.text.size();
    if (recent.size() < limits::PDF_OBJECT_STREAMS_KEPT ||
        (recent.size() < limits::PDF_OBJECT_STREAMS_KEPT_MAX && kept_bytes <= limits::PDF_OBJECT_STREAMS_KEPT_SMALL_BYTES))
        recent.emplace_back();
    std::rotate(recent.begin(), recent.end() - 1, recent.end());
    Decoded& out = recent.front();
    out.number = -1;
    out.text.clear();
    out.at.clear();
    // Room for what the stream's length suggests (object streams inflate some five times), so that
    // a large one is not copied as it grows: each copy would leave the last one's pages behind.
    if (QPDFObjectHandle length = d.getKey("/Length"); length.isInteger() && length.getIntValue() > 0)
        out.text.reserve(static_cast<size_t>(std::min<long long>(length.getIntValue(), 1 << 24)) * 8);
    // A lone Flate filter, as nearly every object stream has, is inflated here: the parser's decoder
    // would sum the checksum over every byte, and the pipeline copy each block once more. Any other
    // chain, and a stream this cannot read whole, go to the parser as before.
    filters::Whole whole = filters::Whole::other;
    if (lone_flate(d)) {
        std::shared_ptr<Buffer> raw = s.getRawStreamData();
        whole = filters::inflate_whole(
            std::string_view(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
            limits::PDF_STREAM_STAGE_MAX_BYTES, out.text);
    }
    if (whole == filters::Whole::over) {
        st.decoded_total += limits::PDF_STREAM_STAGE_MAX_BYTES;
        return nullptr;
    }
    if (whole != filters::Whole::ended) {
        IntoString into(out.text);
        bool filtered = false;
        const bool read = s.pipeStreamData(&into, &filtered, 0, qpdf_dl_generalized, true);
        if (!read || !filtered || into.over()) {
            st.decoded_total += out.text.size();
            out.text.clear();
            return nullptr;
        }
    }
    st.decoded_total += out.text.size();
    size_t total = 0;
    for (size_t i = 0; i < recent.size(); ++i) {
        total += recent[i].text.size();
        if (i > 0 && (total > limits::PDF_OBJECT_STREAMS_KEPT_BYTES ||
                      (i >= limits::PDF_OBJECT_STREAMS_KEPT && total > limits::PDF_OBJECT_STREAMS_KEPT_SMALL_BYTES))) {
            recent.resize(i);
            break;
        }
    }
    const std::string& text = out.text;
    size_t at = 0;
    auto integer = [&](long long& v) {
        while (at < text.size() && std::string_view(" \t\r\n\f\0", 6).find(text[at]) != std::string_view::npos) ++at;
        size_t b = at;
        v = 0;  // at most 12 digits: no overflow
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - b < 12) v = v * 10 + (text[at++] - '0');
        // A longer run is one number to the parser: read in two, the places would shift.
        return !(at == b || (at < text.size() && text[at] >= '0' && text[at] <= '9'));
    };
    const long long count = n.getIntValue(), from = first.getIntValue();
    // Each entry takes four bytes of the text at least.
    out.at.reserve(static_cast<size_t>(std::min<long long>(count, static_cast<long long>(text.size() / 4) + 1)));
    for (long long i = 0; i < count; ++i) {
        long long num = 0, offset = 0;
        if (!integer(num) || !integer(offset)) return nullptr;
        if (from + offset >= static_cast<long long>(text.size())) return nullptr;
        out.at.emplace_back(static_cast<int>(num), static_cast<uint32_t>(from + offset));
    }
    std::stable_sort(out.at.begin(), out.at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < out.at.size(); ++i) {
        if (kept > 0 && out.at[kept - 1].first == out.at[i].first)
            out.at[kept - 1].second = Decoded::TWICE;
        else
            out.at[kept++] = out.at[i];
    }
    out.at.resize(kept);
    out.number = number;
    return &out;
}

// A direct value inside `o` (read alone as object `og`) to tell later whether the parser gave the
// object a value of its own; none when it holds no such value.
std::optional<Streams::Probe> probe_of(QPDFObjectHandle o, QPDFObjGen og) {
    if (o.isDictionary()) {
        for (auto& [k, v] : o.getDictAsMap())
            if (!v.isIndirect() && !v.isNull()) return Streams::Probe{og, k, 0, v};
    } else if (o.isArray()) {
        const int n = std::min(o.getArrayNItems(), 16);
        for (int i = 0; i < n; ++i)
            if (QPDFObjectHandle v = o.getArrayItem(i); !v.isIndirect() && !v.isNull())
                return Streams::Probe{og, {}, i, v};
    }
    return std::nullopt;
}

// Whether the parser opened the stream the probe's object was read alone from: doing so it parses
// every object of the stream again, that one too. Reading the object back opens nothing: it is in
// the cache.
bool opened_since(QPDF& q, const Streams::Probe& p) {
    QPDFObjectHandle now = q.getObject(p.og);
    if (p.key.empty())
        return !(now.isArray() && p.index < now.getArrayNItems() && now.getArrayItem(p.index).isSameObjectAs(p.value));
    return !(now.isDictionary() && now.hasKey(p.key) && now.getKey(p.key).isSameObjectAs(p.value));
}

// Opens object stream `s` through `og`, one of its objects, and drops its unread objects, and
// those read elsewhere.
void sweep(QPDF& q, Streams& st, int s, QPDFObjGen og) {
    st.swept.insert(s);
    st.unswept_alone.erase(s);
    try {
        q.getObject(og).getTypeCode();  // parses every object of the stream
        for (int number : st.members[s]) {
            const QPDFObjGen member(number, 0);
            if (unread(q.getObject(member))) q.replaceObject(member, QPDFObjectHandle::newNull());
        }
        if (auto it = st.read_elsewhere.find(s); it != st.read_elsewhere.end()) {
            for (const QPDFObjGen& member : it->second) q.replaceObject(member, QPDFObjectHandle::newNull());
            st.read_elsewhere.erase(it);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

// Where each object stands: the parser hands out a copy of its table, whose many small nodes, once
// freed, the C library keeps among its pages unless asked to give them back; a file of a hundred
// thousand objects would hold its table twice for the rest of the call.
void map_streams(QPDF& q, Streams& st) {
    size_t entries = 0;
    {
        const std::map<QPDFObjGen, QPDFXRefEntry> table = q.getXRefTable();
        entries = table.size();
        // Of their exact size: a manual has 100 k objects, and the table lives as long as the parser.
        size_t in_streams = 0, placed = 0;
        auto in_stream = [](const QPDFObjGen& og, const QPDFXRefEntry& entry) {
            return entry.getType() == 2 && og.getGen() == 0;
        };
        for (const auto& [og, entry] : table) {
            in_streams += in_stream(og, entry);
            placed += entry.getType() == 1;
        }
        st.stream_of.reserve(in_streams);
        st.placed.reserve(placed);
        for (const auto& [og, entry] : table)
            if (in_stream(og, entry)) {
                st.members[entry.getObjStreamNumber()].push_back(og.getObj());
                st.stream_of.emplace_back(og.getObj(), entry.getObjStreamNumber());
            } else if (entry.getType() == 1) {
                st.placed.push_back({og.getObj(), og.getGen(), entry.getOffset()});
            }
        for (auto& [stream, listed] : st.members) listed.shrink_to_fit();
        std::sort(st.placed.begin(), st.placed.end());
        // The table lists each object once, in order.
        std::sort(st.stream_of.begin(), st.stream_of.end());
    }
    if (entries >= runtime::budgets::TABLE_GIVE_BACK_MIN_ENTRIES) runtime::kept_memory::give_back();
}

}  // namespace

Streams& streams_of(QPDF& q, const Parser& p) {
    static thread_local Streams none;
    auto* deleter = std::get_deleter<DeleteParser>(p);
    if (!deleter) return none;
    Streams& st = *deleter->streams;
    if (!st.mapped) {
        st.mapped = true;
        map_streams(q, st);
    }
    return st;
}

// The object stream holding `og`; none when it is not in one.
std::optional<int> stream_holding(const Streams& st, QPDFObjGen og) {
    if (og.getGen() != 0) return std::nullopt;
    auto it = std::lower_bound(st.stream_of.begin(), st.stream_of.end(), og.getObj(),
                               [](const std::pair<int, int>& e, int k) { return e.first < k; });
    if (it == st.stream_of.end() || it->first != og.getObj()) return std::nullopt;
    return it->second;
}

namespace {
// Object `og` of object stream `s` parsed by itself, as the parser reads it there; none when the
// stream or the object's place cannot be read so. With `annots`, a list of annotations written in
// the object is left out of it and handed back there.
std::optional<QPDFObjectHandle> parse_in_stream(QPDF& q, Streams& st, int s, QPDFObjGen og,
                                                std::optional<ReferenceEntry>* annots = nullptr) {
    const Decoded* decoded = decode_object_stream(q, st, s);
    auto at = decoded ? decoded->place(og.getObj()) : std::nullopt;
    if (!at) return std::nullopt;
    const std::string_view text = std::string_view(decoded->text).substr(*at);
    // A page's own array of annotations would give the parser an entry for every link it lists
    // (an index page lists thousands); the links are read from their place in the file instead.
    std::string cut;
    if (annots) {
        *annots = find_reference_list(text, "Annots");
        if (*annots) {
            std::string_view dict = text.substr(0, (*annots)->end);
            cut.reserve(dict.size() - ((*annots)->to - (*annots)->from) + 1);
            cut.append(dict.substr(0, (*annots)->from)).append(" ").append(dict.substr((*annots)->to));
        }
    }
    const bool set_aside = annots && *annots;
    // Read in place: the parser reads from the object's place on, as in the stream itself.
    const std::string_view source = set_aside ? std::string_view(cut) : std::string_view(decoded->text);
    Buffer view(reinterpret_cast<unsigned char*>(const_cast<char*>(source.data())), source.size());
    auto input = std::make_shared<BufferInputSource>("object stream", &view);
    input->seek(set_aside ? 0 : static_cast<qpdf_offset_t>(*at), SEEK_SET);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();  // as the parser's own: a number may end the stream
    bool empty = false;
    QPDFObjectHandle o = QPDFObjectHandle::parse(input, "object stream", tokenizer, empty, nullptr, &q);
    if (empty) return std::nullopt;
    return o;
}
}  // namespace

// Builds object `og` of an object stream by itself, as the parser reads it there, unless the
// parser opened that stream: it would parse every object of the stream, and a hyperlinked page's
// stream holds its links and their destinations, which nothing here reads. True when the object
// is read alone, now or before. Should the parser still open the stream, it reads every object
// again, the same; it is swept only through an object the parser built from it.
bool read_alone(QPDF& q, Streams& st, QPDFObjGen og, bool set_annots_aside) {
    auto s = stream_holding(st, og);
    if (!s || st.swept.count(*s) || q.isEncrypted()) return false;
    if (st.read_alone.count(og.getObj())) return true;
    std::optional<ReferenceEntry> annots;
    auto parsed = parse_in_stream(q, st, *s, og, set_annots_aside ? &annots : nullptr);
    if (!parsed) return false;
    QPDFObjectHandle o = *parsed;
    q.replaceObject(og, o);
    if (annots) st.annots_aside[og.getObj()] = std::move(annots->refs);
    st.read_alone_kept.insert_or_assign(og.getObj(), o);
    st.read_alone.insert(og.getObj());
    st.alone.insert(*s);
    // The probe's object read again has a new value, as if the parser had opened the stream.
    if (auto kept = st.unswept_alone.find(*s); kept == st.unswept_alone.end() || kept->second.og == og) {
        if (auto probe = probe_of(o, og)) st.unswept_alone.insert_or_assign(*s, std::move(*probe));
        else if (kept != st.unswept_alone.end()) st.unswept_alone.erase(kept);
    }
    return true;
}

// Lets go of object `og` read alone: null stands in its place in the parser's cache, and the copy
// kept for a call in flight goes. Null would read as the stream opened should the object be its
// probe: the probe is tested first (the stream swept when the parser did open it) and dropped.
void let_go(QPDF& q, Streams& st, QPDFObjGen og) {
    auto s = stream_holding(st, og);
    if (!s || !st.read_alone.count(og.getObj())) return;
    if (auto probe = st.unswept_alone.find(*s); probe != st.unswept_alone.end() && probe->second.og == og) {
        if (opened_since(q, probe->second)) sweep(q, st, *s, og);
        else st.unswept_alone.erase(probe);
    }
    q.replaceObject(og, QPDFObjectHandle::newNull());
    st.read_alone.erase(og.getObj());
    st.read_alone_kept.erase(og.getObj());
    st.annots_aside.erase(og.getObj());
}

// Opens the object stream holding `og` (when it is in one not yet swept) and drops its unread
// objects, and those read elsewhere.
void sweep_stream_of(QPDF& q, Streams& st, QPDFObjGen og) {
    auto s = stream_holding(st, og);
    if (!s || st.swept.count(*s)) return;
    // An object read alone says nothing of its stream, which sweeping would open, unless the parser
    // opened it since; one the parser built opened it.
    if (st.alone.count(*s) && st.read_alone.count(og.getObj())) {
        auto probe = st.unswept_alone.find(*s);
        if (probe == st.unswept_alone.end() || !opened_since(q, probe->second)) return;
    }
    sweep(q, st, *s, og);
}

// Sweeps the streams read alone from that the parser has opened since, for a later read: a
// bounded number of them in turn from where the last call stopped.
void sweep_opened(QPDF& q, Streams& st) {
    std::vector<std::pair<int, QPDFObjGen>> opened;
    auto it = st.unswept_alone.lower_bound(st.next_tested);
    for (size_t n = 0; n < std::min(limits::PDF_OPENED_STREAMS_TESTED_PER_PAGE, st.unswept_alone.size()); ++n, ++it) {
        if (it == st.unswept_alone.end()) it = st.unswept_alone.begin();
        if (opened_since(q, it->second)) opened.emplace_back(it->first, it->second.og);
        st.next_tested = it->first + 1;
    }
    for (const auto& [s, og] : opened) sweep(q, st, s, og);
}

}  // namespace parser_calls

using parser_calls::decode_object_stream;
using parser_calls::Decoded;
using parser_calls::entry_as_written;
using parser_calls::guarded;
using parser_calls::h;
using parser_calls::parse_in_stream;
using parser_calls::Placed;
using parser_calls::read_alone;
using parser_calls::stream_holding;
using parser_calls::Streams;
using parser_calls::streams_of;
using parser_calls::sweep_opened;
using parser_calls::sweep_stream_of;

void forget_unread_near(const Parser& p, const std::vector<ObjId>& read, const std::vector<ObjId>& read_elsewhere) {
    if (!p || (read.empty() && read_elsewhere.empty())) return;
    guarded(
        [&] {
            Streams& st = streams_of(*p, p);
            for (const ObjId& id : read) sweep_stream_of(*p, st, QPDFObjGen(static_cast<int>(id.num), id.gen));
            sweep_opened(*p, st);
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

void forget_page(const Parser& p, const Obj& page) {
    if (!p) return;
    guarded(
        [&] {
            auto id = parser_calls::reference_id(h(page));
            if (id) parser_calls::let_go(*p, streams_of(*p, p), QPDFObjGen(static_cast<int>(id->num), id->gen));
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

std::optional<Obj> array_item_alone(const Parser& p, const Obj& a, int i) {
    if (Streams* st = with_object_streams(p)) {
        guarded(
            [&] {
                QPDFObjectHandle arr = h(a);
                if (!arr.isArray() || i < 0 || i >= arr.getArrayNItems()) return false;
                QPDFObjectHandle v = arr.getArrayItem(i);
                if (v.isIndirect()) read_alone(*p, *st, v.getObjGen());
                return true;
            },
            false);
    }
    return array_item(a, i);
}

std::optional<Obj> object_alone(const Parser& p, ObjId id, bool& built) {
    built = true;
    if (Streams* st = with_object_streams(p)) {
        auto alone = guarded(
            [&]() -> std::optional<QPDFObjectHandle> {
                QPDFObjGen og(static_cast<int>(id.num), id.gen);
                auto s = stream_holding(*st, og);
                if (!s || st->swept.count(*s) || st->read_alone.count(og.getObj())) return std::nullopt;
                return parse_in_stream(*p, *st, *s, og);
            },
            std::nullopt);
        if (alone) {
            built = false;
            if (alone->isNull()) return std::nullopt;
            return Obj(*alone);
        }
    }
    return object_at(p, id);
}

void read_entries_alone(const Parser& p, const Obj& dict) {
    if (Streams* st = with_object_streams(p)) {
        guarded(
            [&] {
                QPDFObjectHandle d = h(dict);
                if (!d.isDictionary()) return false;
                for (auto& [k, v] : d.getDictAsMap())
                    if (v.isIndirect()) read_alone(*p, *st, v.getObjGen());
                return true;
            },
            false);
    }
}

std::vector<std::pair<std::string, Obj>> entries_alone(const Parser& p, const Obj& dict) {
    // Before entries(), which reads every value.
    read_entries_alone(p, dict);
    return entries(dict);
}

}  // namespace brevora::pdf
