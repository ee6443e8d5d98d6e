#include "formats/pdf/objects.h"

#include <qpdf/Buffer.hh>

#include "platform/encoding.h"

namespace brevora::pdf {

namespace {
template <typename F>
auto guarded(F&& f, decltype(f()) fallback) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}
}  // namespace

std::optional<ObjId> id_of(const Obj& o) {
    return guarded(
        [&]() -> std::optional<ObjId> {
            if (!o.isIndirect()) return std::nullopt;
            QPDFObjGen g = o.getObjGen();
            if (g.getObj() <= 0) return std::nullopt;
            return ObjId{static_cast<uint32_t>(g.getObj()), static_cast<uint16_t>(g.getGen())};
        },
        std::nullopt);
}

bool is_dict(const Obj& o) { return guarded([&] { return Obj(o).isDictionary(); }, false); }
bool is_array(const Obj& o) { return guarded([&] { return Obj(o).isArray(); }, false); }
bool is_stream(const Obj& o) { return guarded([&] { return Obj(o).isStream(); }, false); }
bool is_name(const Obj& o) { return guarded([&] { return Obj(o).isName(); }, false); }
bool is_string(const Obj& o) { return guarded([&] { return Obj(o).isString(); }, false); }
bool is_integer(const Obj& o) { return guarded([&] { return Obj(o).isInteger(); }, false); }
bool is_real(const Obj& o) { return guarded([&] { return Obj(o).isReal(); }, false); }
bool is_bool(const Obj& o) { return guarded([&] { return Obj(o).isBool(); }, false); }

std::optional<Obj> get(const Obj& dict, std::string_view key) {
    return guarded(
        [&]() -> std::optional<Obj> {
            Obj d = dict;
            if (d.isStream()) d = d.getDict();
            if (!d.isDictionary()) return std::nullopt;
            std::string k = "/" + std::string(key);
            if (!d.hasKey(k)) return std::nullopt;
            Obj v = d.getKey(k);
            if (v.isNull()) return std::nullopt;
            return v;
        },
        std::nullopt);
}

std::optional<Obj> get_stored(const Obj& dict, std::string_view key) {
    auto v = get(dict, key);
    if (!v) return std::nullopt;
    if (guarded([&] { return v->isIndirect(); }, true)) return std::nullopt;
    return v;
}

int array_size(const Obj& a) {
    return guarded([&] { return Obj(a).isArray() ? Obj(a).getArrayNItems() : 0; }, 0);
}

std::optional<Obj> array_item(const Obj& a, int i) {
    return guarded(
        [&]() -> std::optional<Obj> {
            Obj arr = a;
            if (!arr.isArray() || i < 0 || i >= arr.getArrayNItems()) return std::nullopt;
            Obj v = arr.getArrayItem(i);
            if (v.isNull()) return std::nullopt;
            return v;
        },
        std::nullopt);
}

std::optional<Obj> array_item_stored(const Obj& a, int i) {
    auto v = array_item(a, i);
    if (!v) return std::nullopt;
    if (guarded([&] { return v->isIndirect(); }, true)) return std::nullopt;
    return v;
}

std::optional<double> number(const std::optional<Obj>& o) {
    if (!o) return std::nullopt;
    return guarded(
        [&]() -> std::optional<double> {
            Obj v = *o;
            if (v.isInteger()) return static_cast<double>(v.getIntValue());
            if (v.isReal()) return v.getNumericValue();
            return std::nullopt;
        },
        std::nullopt);
}

std::optional<int64_t> integer(const std::optional<Obj>& o) {
    if (!o) return std::nullopt;
    return guarded(
        [&]() -> std::optional<int64_t> {
            Obj v = *o;
            if (v.isInteger()) return static_cast<int64_t>(v.getIntValue());
            return std::nullopt;
        },
        std::nullopt);
}

std::optional<std::string> name_of(const std::optional<Obj>& o) {
    if (!o) return std::nullopt;
    return guarded(
        [&]() -> std::optional<std::string> {
            Obj v = *o;
            if (!v.isName()) return std::nullopt;
            std::string n = v.getName();
            if (!n.empty() && n[0] == '/') n.erase(0, 1);
            return encoding::decode_utf8_lossy(n);
        },
        std::nullopt);
}

std::optional<std::string> string_bytes(const std::optional<Obj>& o) {
    if (!o) return std::nullopt;
    return guarded(
        [&]() -> std::optional<std::string> {
            Obj v = *o;
            if (!v.isString()) return std::nullopt;
            return v.getStringValue();
        },
        std::nullopt);
}

std::optional<std::string> raw_stream(const Obj& stream) {
    return guarded(
        [&]() -> std::optional<std::string> {
            Obj s = stream;
            if (!s.isStream()) return std::nullopt;
            auto buf = s.getRawStreamData();
            if (!buf) return std::string();
            return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
        },
        std::nullopt);
}

}  // namespace brevora::pdf
