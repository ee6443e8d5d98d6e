// The object interface (see objects.h): a handle on the parser's objects and reads of them that
// never throw.
#include "formats/pdf/syntax/parser_calls.h"

#include <utility>

#include "base/core_limits.h"

namespace brevora::pdf {

// Wraps the parser's handle in Obj and reads values through it, with failure turned into a
// fallback result. A read runs as a lambda handed to guarded along with the value to return if the
// parser throws, so callers see nullopt, false, zero or an empty container instead of an
// exception. Lookups that resolve references, such as get, array_item and entries, also report
// them through note_followed to the innermost FollowedReferences scope on the thread. Lookups that
// must leave a reference unread go through entry_as_written or reference_id instead.
static_assert(sizeof(QPDFObjectHandle) <= sizeof(Obj) && alignof(QPDFObjectHandle) <= alignof(Obj),
              "Obj holds the parser's handle in place");

Obj::Obj() { new (storage_) QPDFObjectHandle(); }
Obj::Obj(const QPDFObjectHandle& h) { new (storage_) QPDFObjectHandle(h); }
Obj::Obj(const Obj& o) { new (storage_) QPDFObjectHandle(o.handle()); }
// The source keeps a constructed, moved-from handle in its storage, because its own destructor
// will still run on it.
Obj::Obj(Obj&& o) noexcept { new (storage_) QPDFObjectHandle(std::move(o.held())); }
// Assigns to the handle already living in storage_ rather than building a new one over it, which
// would skip the old handle's destructor. This relies on each constructor having placed a handle
// there.
Obj& Obj::operator=(const Obj& o) {
    held() = o.handle();
    return *this;
}
Obj& Obj::operator=(Obj&& o) noexcept {
    held() = std::move(o.held());
    return *this;
}
Obj::~Obj() { held().~QPDFObjectHandle(); }

// storage_ is declared as bytes, so std::launder is needed to reach the handle that placement new
// created in it.
QPDFObjectHandle& Obj::held() { return *std::launder(reinterpret_cast<QPDFObjectHandle*>(storage_)); }
const QPDFObjectHandle& Obj::handle() const {
    return *std::launder(reinterpret_cast<const QPDFObjectHandle*>(storage_));
}

namespace parser_calls {

// The entry of a dictionary (or a stream's) as written, a reference left unread; none when absent.
std::optional<QPDFObjectHandle> entry_as_written(const Obj& dict, std::string_view key) {
    // d is a copy of the handle, so switching it to the stream's dictionary leaves the caller's
    // object alone.
    QPDFObjectHandle d = h(dict);
    if (d.isStream()) d = d.getDict();
    if (!d.isDictionary()) return std::nullopt;
    // Not hasKey: it reads the value, which would open the object stream holding it.
    QPDFObjectHandle v = d.getKey("/" + std::string(key));
    // The order matters: isNull would resolve a reference, so isIndirect is asked first. A direct
    // null counts as absent, while a reference is returned even if its target turns out to be
    // null.
    if (!v.isIndirect() && v.isNull()) return std::nullopt;
    return v;
}

}  // namespace parser_calls

using parser_calls::entry_as_written;
using parser_calls::guarded;
using parser_calls::h;
using parser_calls::reference_id;
using parser_calls::value_of;

namespace {
// The innermost scope on this thread, or null when none stands. Outer scopes are reached through
// outer_.
thread_local FollowedReferences* followed = nullptr;

// A reference about to be followed (or read as null), noted in the scope standing on this thread.
void note_followed(const QPDFObjectHandle& v) {
    if (!followed || !v.isIndirect()) return;
    if (auto id = reference_id(v)) followed->note(v.getOwningQPDF(), *id);
}
}  // namespace

// Becomes the thread's current scope and remembers the one before it, which the destructor puts
// back. Scopes must therefore end in reverse order, on the thread that opened them. parser_ is a
// plain pointer used for comparison and does not keep the parser alive.
FollowedReferences::FollowedReferences(const Parser& p) : parser_(p.get()), outer_(followed) { followed = this; }

FollowedReferences::~FollowedReferences() { followed = outer_; }

// References of another parser are ignored, since an id has meaning within its own document.
// Duplicates are appended freely and removed only when the list reaches its bound or is taken,
// which keeps the usual call cheap.
void FollowedReferences::note(const QPDF* parser, ObjId id) {
    if (full_ || !parser_ || parser != parser_) return;
    if (ids_.size() >= limits::PDF_FOLLOWED_REFERENCES_NOTED_MAX) {
        // A page follows a few references many times (its fonts, its forms): kept once each.
        std::sort(ids_.begin(), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
        // Going on only when under half the bound is distinct leaves room for many appends before
        // the next sort. With a bound of 1000, 400 distinct ids leave 600 free places; 500
        // distinct ids stop the noting, and the ids already held stay until take().
        if (ids_.size() >= limits::PDF_FOLLOWED_REFERENCES_NOTED_MAX / 2) {
            full_ = true;
            return;
        }
    }
    ids_.push_back(id);
}

// Sorting first brings duplicates together, as std::unique removes only adjacent ones. Clearing
// full_ lets a scope that had stopped note references again.
std::vector<ObjId> FollowedReferences::take() {
    std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    full_ = false;
    return std::exchange(ids_, {});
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

// Unlike get, this does not note the id in the FollowedReferences scope; the caller already has
// it.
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

// A stream gives an empty list here, whereas get looks inside a stream's dictionary.
std::vector<std::pair<std::string, Obj>> entries(const Obj& dict) {
    return guarded(
        [&] {
            std::vector<std::pair<std::string, Obj>> out;
            QPDFObjectHandle d = h(dict);
            if (!d.isDictionary()) return out;
            for (auto& [k, v] : d.getDictAsMap()) {
                // Noted before the null test, because that test resolves the reference and may
                // open an object stream even when the entry is then skipped.
                note_followed(v);
                if (v.isNull()) continue;
                out.emplace_back(k.size() > 0 && k[0] == '/' ? k.substr(1) : k, Obj(v));
            }
            return out;
        },
        {});
}

// d is a copied handle but shares the dictionary with the caller's, so the change shows through
// dict. Anything other than a dictionary, a stream included, is left unchanged.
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

// In these tests a parser exception reads as "not this kind". A stream is not a dictionary for
// is_dict, and an integer is not a real for is_real; use number to accept both.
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
            note_followed(v);
            if (v.isNull()) return std::nullopt;
            return Obj(v);
        },
        std::nullopt);
}

// Works on the entry as written, so nothing is resolved and nothing is noted as followed.
std::optional<ObjId> reference_at(const Obj& dict, std::string_view key) {
    return guarded(
        [&]() -> std::optional<ObjId> {
            auto v = entry_as_written(dict, key);
            return v ? reference_id(*v) : std::nullopt;
        },
        std::nullopt);
}

// Goes through get, so a reference is still followed and noted before it is rejected here. Use
// reference_at to inspect an entry without reading its target.
std::optional<Obj> get_stored(const Obj& dict, std::string_view key) {
    auto v = get(dict, key);
    if (!v) return std::nullopt;
    // The fallback is true so that a failed test counts as a reference and the entry reads as
    // absent.
    if (guarded([&] { return h(*v).isIndirect(); }, true)) return std::nullopt;
    return v;
}

int array_size(const Obj& a) {
    return guarded([&] { return h(a).isArray() ? h(a).getArrayNItems() : 0; }, 0);
}

// A null item reads as absent but keeps its position: for [1 null 3], array_size is 3, item 1 is
// none and item 2 is 3. Loops should skip an absent item, not stop at it.
std::optional<Obj> array_item(const Obj& a, int i) {
    return guarded(
        [&]() -> std::optional<Obj> {
            QPDFObjectHandle arr = h(a);
            if (!arr.isArray() || i < 0 || i >= arr.getArrayNItems()) return std::nullopt;
            QPDFObjectHandle v = arr.getArrayItem(i);
            note_followed(v);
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

// A real is not converted, even a whole one: 3 gives 3, but 3.0 gives none.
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

// The name /Font gives "Font". A bare slash gives an empty string, which is distinct from the none
// returned for other kinds.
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

// Wraps the bytes in a temporary string object so that they are decoded exactly as in the overload
// above: the bytes FE FF 00 41 give "A". A failure gives an empty string, which looks the same as
// empty input.
std::string text_string(std::string_view bytes) {
    return guarded([&] { return QPDFObjectHandle::newString(std::string(bytes)).getUTF8Value(); }, std::string());
}

std::optional<std::string> raw_stream(const Obj& stream) {
    return guarded(
        [&]() -> std::optional<std::string> {
            QPDFObjectHandle s = h(stream);
            if (!s.isStream()) return std::nullopt;
            auto buf = s.getRawStreamData();
            // A missing buffer on a valid stream means an empty stream, not an unreadable one, so
            // the result is an empty string rather than none.
            if (!buf) return std::string();
            return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
        },
        std::nullopt);
}


}  // namespace brevora::pdf
