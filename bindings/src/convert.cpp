#include "convert.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "base/short_bytes.h"
#include "runtime/exhaustion.h"

namespace brevora::py {

namespace {

// Nesting of metadata is bounded by what builders write; guard anyway so a deep value cannot
// exhaust the C stack.
constexpr int MAX_JSON_DEPTH = 512;

// An unsigned count as an int. CPython's own path for a long makes an int of one digit (below
// 2**30, every count a chunk carries) directly, where the unsigned one counts its digits first.
inline PyObject* count_to_py(uint64_t n) noexcept {
    return n <= static_cast<uint64_t>(LONG_MAX) ? PyLong_FromLong(static_cast<long>(n)) : PyLong_FromUnsignedLongLong(n);
}

// `make_str` turns a JSON string into a new reference (fresh or shared).
template <typename MakeStr>
PyObject* to_py(const Json& v, int depth, MakeStr& make_str) {
    if (depth > MAX_JSON_DEPTH) {
        PyErr_SetString(PyExc_RecursionError, "metadata nested too deeply");
        return nullptr;
    }
    switch (v.type()) {
        case Json::value_t::null: Py_RETURN_NONE;
        case Json::value_t::boolean:
            if (v.get<bool>()) Py_RETURN_TRUE;
            Py_RETURN_FALSE;
        case Json::value_t::number_unsigned: return count_to_py(v.get<uint64_t>());
        case Json::value_t::number_integer: return PyLong_FromLongLong(v.get<int64_t>());
        case Json::value_t::number_float: return PyFloat_FromDouble(v.get<double>());
        case Json::value_t::string: return make_str(v.get_ref<const std::string&>());
        case Json::value_t::array: {
            const auto& items = v.get_ref<const Json::array_t&>();
            PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
            if (!list) return nullptr;
            Py_ssize_t i = 0;
            for (const auto& item : items) {
                PyObject* o = to_py(item, depth + 1, make_str);
                if (!o) {
                    Py_DECREF(list);
                    return nullptr;
                }
                PyList_SetItem(list, i++, o);
            }
            return list;
        }
        case Json::value_t::object: {
            PyObject* dict = PyDict_New();
            if (!dict) return nullptr;
            for (const auto& [key, item] : v.get_ref<const Json::object_t&>()) {
                PyObject* k = interned_str(key);
                PyObject* o = k ? to_py(item, depth + 1, make_str) : nullptr;
                if (!o || PyDict_SetItem(dict, k, o) != 0) {
                    Py_XDECREF(k);
                    Py_XDECREF(o);
                    Py_DECREF(dict);
                    return nullptr;
                }
                Py_DECREF(k);
                Py_DECREF(o);
            }
            return dict;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded: Py_RETURN_NONE;
    }
    Py_RETURN_NONE;
}

struct FreshStr {
    PyObject* operator()(const std::string& s) const { return utf8_to_py(s.data(), s.size()); }
};

bool set_item_steal(PyObject* dict, PyObject* key, PyObject* value) {
    if (!value) return false;
    int rc = PyDict_SetItem(dict, key, value);
    Py_DECREF(value);
    return rc == 0;
}


// A value whose Python object can stand for an equal value of the same type. Not floats:
// -0.0 equals 0.0. Texts short enough to be shared (a str cannot change), but no longer ones:
// comparing a long text chunk after chunk would cost more than it saves.
bool reusable(const MetaValue& v, size_t max_string_bytes) {
    switch (v.type()) {
        case MetaValue::Type::text: return v.get_if<std::string>()->size() <= max_string_bytes;
        case MetaValue::Type::null:
        case MetaValue::Type::boolean:
        case MetaValue::Type::unsigned_number:
        case MetaValue::Type::signed_number: return true;
        default: return false;
    }
}

// The interned strs of the listed keys, made on first use and kept for the process.
PyObject* listed_key(MetaKey key) noexcept {
    static std::array<PyObject*, META_KEY_COUNT> strs{};
    PyObject*& str = strs[static_cast<size_t>(key)];
    if (!str) str = interned_str(meta_key_name(key));  // kept: the cache holds one reference more
    Py_XINCREF(str);
    return str;
}

// Drops the references in the first `size` entries of `refs` on the way out, however the
// function leaves.
template <size_t N>
struct RefsRelease {
    std::array<PyObject*, N>& refs;
    size_t size;
    ~RefsRelease() {
        for (size_t i = 0; i < size; ++i) Py_XDECREF(refs[i]);
    }
};

// References held at some positions of a few, those whose bit is set, dropped on the way out
// unless handed on: most chunks hold one or two, so only those are visited.
template <size_t N>
struct HeldRefs {
    std::array<PyObject*, N> refs;
    uint32_t held = 0;
    void hold(size_t pos, PyObject* o) noexcept {
        refs[pos] = o;
        held |= uint32_t{1} << pos;
    }
    ~HeldRefs() {
        for (; held; held &= held - 1) Py_DECREF(refs[static_cast<size_t>(std::countr_zero(held))]);
    }
};

// For each content type met lately, a private {"content": None, "content_type": its str,
// "metadata": None}, never handed out: each chunk's dict is a copy of it, whose table is copied
// whole, which costs less than a new dict that grows key by key. Kept for the process, as the
// interned keys are: calls meet the same few content types, and making a type's str and shape
// cost a small call as much as converting a few of its chunks. A call has a handful of types,
// met in any order (a heading, its prose, its code): they are found by scanning the ones held,
// as no two can then displace each other the way two sharing a hash slot would. Used with the
// interpreter lock held only.
class ChunkShapes {
public:
    // A new dict of the shape of content type `type`: its keys in order, its content and
    // metadata yet to be set. None with the Python error set.
    PyObject* copy(const std::string& type, PyObject* k_content, PyObject* k_content_type,
                   PyObject* k_metadata) noexcept {
        if (shapes_[last_] && same_bytes(types_[last_], type)) return PyDict_Copy(shapes_[last_]);
        for (size_t i = 0; i < SLOTS; ++i) {
            if (shapes_[i] && same_bytes(types_[i], type)) {
                last_ = i;
                return PyDict_Copy(shapes_[i]);
            }
        }
        PyObject* str = interned_str(type);
        PyObject* shape = str ? PyDict_New() : nullptr;
        if (shape && (PyDict_SetItem(shape, k_content, Py_None) != 0 || PyDict_SetItem(shape, k_content_type, str) != 0 ||
                      PyDict_SetItem(shape, k_metadata, Py_None) != 0))
            Py_CLEAR(shape);
        Py_XDECREF(str);
        if (!shape) return nullptr;
        const size_t i = next_++ % SLOTS;
        Py_CLEAR(shapes_[i]);  // its type is about to be overwritten
        try {
            types_[i].assign(type);
        } catch (const std::bad_alloc&) {
            PyObject* d = PyDict_Copy(shape);  // correct, only not kept
            Py_DECREF(shape);
            return d;
        }
        shapes_[i] = shape;
        last_ = i;
        return PyDict_Copy(shape);
    }

private:
    static constexpr size_t SLOTS = 16;  // more than the content types of any one call
    std::array<std::string, SLOTS> types_{};
    std::array<PyObject*, SLOTS> shapes_{};
    size_t last_ = 0;  // the slot found last: a call's chunks mostly follow one of their type
    size_t next_ = 0;  // the slot a new content type takes, round robin
};

ChunkShapes& chunk_shapes() {
    static ChunkShapes* shapes = new ChunkShapes;  // lives as long as the process, like the module
    return *shapes;
}

}  // namespace


ChunkConverter::~ChunkConverter() {
    release_tree(document_json_);  // frees without allocating, whatever memory is left
    Py_XDECREF(document_py_);
    Py_XDECREF(shared_py_);
    forget_names();
    forget_template();
    for (SharedSlot& slot : shared_values_) Py_XDECREF(slot.obj);
    for (Slot& slot : strings_) Py_XDECREF(slot.obj);
    for (Slot& slot : keys_) Py_XDECREF(slot.obj);
    for (Number& kept : numbers_) Py_XDECREF(kept.obj);
}

PyObject* ChunkConverter::remembered(Memo& memo, size_t pos, const std::string& s) noexcept {
    if (pos >= memo.size()) return interned_str(s);
    Slot& slot = memo[pos];
    if (slot.obj && slot.text == s) {
        Py_INCREF(slot.obj);
        return slot.obj;
    }
    return intern_into(slot, s);
}

PyObject* ChunkConverter::intern_into(Slot& slot, const std::string& s) noexcept {
    PyObject* str = interned_str(s);
    if (!str) return nullptr;
    Py_CLEAR(slot.obj);
    try {
        slot.text.assign(s);
    } catch (const std::bad_alloc&) {
        return str;  // the slot stays empty
    }
    Py_INCREF(str);
    slot.obj = str;
    return str;
}

namespace {
// Cheap enough to run on every metadata string: a direct-mapped cache only needs a spread, so
// the length and at most the first and last eight bytes are mixed.
size_t quick_hash(const std::string& s) noexcept {
    uint64_t head = 0, tail = 0;
    size_t n = s.size() < 8 ? s.size() : 8;
    std::memcpy(&head, s.data(), n);
    std::memcpy(&tail, s.data() + s.size() - n, n);
    uint64_t h = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ s.size();
    return static_cast<size_t>(h ^ (h >> 31));
}
}  // namespace

PyObject* ChunkConverter::value(const Json& v) noexcept {
    FreshStr fresh;
    try {
        return to_py(v, 0, fresh);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

PyObject* ChunkConverter::string(const std::string& s) noexcept {
    if (s.size() > MAX_SHARED_BYTES) return utf8_to_py(s.data(), s.size());
    Slot& slot = strings_[quick_hash(s) % SLOTS];
    if (slot.obj && slot.text == s) {
        Py_INCREF(slot.obj);
        return slot.obj;
    }
    PyObject* str;
    if (content_py_ && s.size() == content_size_ && std::memcmp(s.data(), content_data_, s.size()) == 0) {
        // A heading's text is also its section's heading: the chunk's content str serves both.
        Py_INCREF(content_py_);
        str = content_py_;
    } else {
        str = utf8_to_py(s.data(), s.size());
    }
    if (!str) return nullptr;
    try {
        slot.text.assign(s);
    } catch (const std::bad_alloc&) {
        Py_CLEAR(slot.obj);  // the slot's text is no longer known: forget it
        return str;
    }
    Py_XDECREF(slot.obj);
    Py_INCREF(str);
    slot.obj = str;
    return str;
}

PyObject* ChunkConverter::document(const Json& d) noexcept {
    if (document_py_ && d == document_json_) {
        Py_INCREF(document_py_);
        return document_py_;
    }
    auto shared_str = [this](const std::string& s) { return string(s); };
    PyObject* dict;
    try {
        dict = to_py(d, 1, shared_str);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    if (!dict) return nullptr;
    Py_CLEAR(document_py_);
    release_tree(document_json_);
    try {
        document_json_ = d;
    } catch (const std::bad_alloc&) {
        release_tree(document_json_);
        return dict;  // correct, only not shared with the next chunk
    }
    Py_INCREF(dict);
    document_py_ = dict;
    return dict;
}

PyObject* ChunkConverter::shared_document(const SharedDocument& d) noexcept {
    if (shared_py_ && d == shared_) {
        Py_INCREF(shared_py_);
        return shared_py_;
    }
    auto shared_str = [this](const std::string& s) { return string(s); };
    PyObject* dict;
    try {
        dict = to_py(*d, 1, shared_str);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    if (!dict) return nullptr;
    Py_XDECREF(shared_py_);
    Py_INCREF(dict);
    shared_py_ = dict;
    shared_ = d;
    return dict;
}

// Inlined: it runs for every metadata value of every chunk, mostly to find it unchanged.
[[gnu::always_inline]] inline bool ChunkConverter::ScalarCopy::equals(const MetaValue& v) const noexcept {
    if (!reusable || v.type() != type) return false;
    switch (type) {
        case MetaValue::Type::text: return same_bytes(*v.get_if<std::string>(), text);
        case MetaValue::Type::unsigned_number: return *v.get_if<uint64_t>() == bits;
        case MetaValue::Type::signed_number: return static_cast<uint64_t>(*v.get_if<int64_t>()) == bits;
        case MetaValue::Type::boolean: return static_cast<uint64_t>(*v.get_if<bool>()) == bits;
        case MetaValue::Type::null: return true;
        default: return false;
    }
}

void ChunkConverter::ScalarCopy::assign(const MetaValue& v, size_t max_string_bytes) noexcept {
    reusable = false;
    if (!brevora::py::reusable(v, max_string_bytes)) return;
    switch (v.type()) {
        case MetaValue::Type::text:
            try {
                text.assign(*v.get_if<std::string>());
            } catch (const std::bad_alloc&) {
                return;  // stays unequal to everything
            }
            break;
        case MetaValue::Type::unsigned_number: bits = *v.get_if<uint64_t>(); break;
        case MetaValue::Type::signed_number: bits = static_cast<uint64_t>(*v.get_if<int64_t>()); break;
        case MetaValue::Type::boolean: bits = *v.get_if<bool>() ? 1 : 0; break;
        default: break;
    }
    type = v.type();
    reusable = true;
}

PyObject* ChunkConverter::key_str(const MetaEntry& e, size_t pos) noexcept {
    if (e.key != MetaKey::named) return listed_key(e.key);
    return remembered(keys_, pos, e.name.str());
}

bool ChunkConverter::match_template(const Meta& m, const SharedDocument& shared, uint32_t& changed) const noexcept {
    const auto& items = m.entries();
    if (!template_ || items.size() != template_size_) return false;
    changed = 0;
    for (size_t pos = 0; pos < items.size(); ++pos) {
        const MetaEntry& e = items[pos];
        if (e.key != template_key_ids_[pos]) return false;  // a named key never matches
        const bool same = e.key == MetaKey::document_metadata
                              ? shared && e.value.is_null() && shared == shared_ && shared_py_ &&
                                    template_values_[pos] == shared_py_
                              : template_scalars_[pos].equals(e.value);
        if (!same) changed |= uint32_t{1} << pos;
    }
    return true;
}

PyObject* ChunkConverter::metadata(const Meta& m, const SharedDocument& shared) noexcept {
    try {
        if (!m.is_object()) {
            if (const Json* other = m.other()) {
                auto shared_str = [this](const std::string& s) { return string(s); };
                return to_py(*other, 0, shared_str);
            }
            Py_RETURN_NONE;
        }
        const auto& items = m.entries();
        if (items.size() > TEMPLATE_KEYS) return fresh_metadata(m, shared);
        // Most chunks of a section: the keys of the one before, in its order, and mostly its
        // values, so a copy of the template with the values that changed set again.
        if (uint32_t changed; match_template(m, shared, changed))
            return changed ? from_template(m, shared, changed) : PyDict_Copy(template_);
        std::array<PyObject*, TEMPLATE_KEYS> keys{};
        RefsRelease<TEMPLATE_KEYS> keys_release{keys, items.size()};
        for (size_t pos = 0; pos < items.size(); ++pos) {
            keys[pos] = key_str(items[pos], pos);
            if (!keys[pos]) return nullptr;
        }
        PyObject* dict = PyDict_New();
        if (!dict) return nullptr;
        std::array<PyObject*, TEMPLATE_KEYS> values{};  // borrowed from `dict`
        for (size_t pos = 0; pos < items.size(); ++pos) {
            const MetaEntry& e = items[pos];
            PyObject* o = item_value(e.key, e.value, shared);
            if (!o || PyDict_SetItem(dict, keys[pos], o) != 0) {
                Py_XDECREF(o);
                Py_DECREF(dict);
                return nullptr;
            }
            values[pos] = o;
            Py_DECREF(o);  // the dict holds it
        }
        remember_template(dict, m, keys, values);
        return dict;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

PyObject* ChunkConverter::from_template(const Meta& m, const SharedDocument& shared, uint32_t changed) {
    const auto& items = m.entries();
    // The values that changed: the template takes those it can hold first, so that one copy of
    // it has them; the others (containers, long texts, numbers with a fraction) are set in the
    // copy. The template's keys are listed keys' strs, which live as long as the process, so
    // they stay good should the template be forgotten on the way.
    HeldRefs<TEMPLATE_KEYS> own;
    for (uint32_t rest = changed; rest && template_; rest &= rest - 1) {
        const auto pos = static_cast<size_t>(std::countr_zero(rest));
        const MetaValue& item = items[pos].value;
        PyObject* o = item_value(items[pos].key, item, shared);
        if (!o) return nullptr;
        // The same object as the template's (a shared str or dict) is already there. Otherwise
        // the template follows: the chunks after this one mostly share its values (a section's
        // heading and level), which are then neither converted nor set again.
        if (o == template_values_[pos] ||
            (reusable(item, MAX_SHARED_BYTES) && follow_template(pos, template_keys_[pos], o, item)))
            Py_DECREF(o);
        else
            own.hold(pos, o);
    }
    if (!template_) return fresh_metadata(m, shared);  // forgotten when it could not take a value
    PyObject* dict = PyDict_Copy(template_);
    if (!dict) return nullptr;
    for (uint32_t rest = own.held; rest; rest &= rest - 1) {
        const auto pos = static_cast<size_t>(std::countr_zero(rest));
        if (PyDict_SetItem(dict, template_keys_[pos], own.refs[pos]) != 0) {
            Py_DECREF(dict);
            return nullptr;
        }
    }
    return dict;
}

PyObject* ChunkConverter::item_value(MetaKey key, const MetaValue& item, const SharedDocument& shared) {
    const bool document_key = key == MetaKey::document_metadata;
    if (document_key && shared && item.is_null()) return shared_document(shared);
    if (document_key) {
        if (const MetaTree* tree = item.get_if<MetaTree>(); tree && *tree && tree->get().is_object())
            return document(tree->get());
    }
    return plain_value(key, item);
}

PyObject* ChunkConverter::plain_value(MetaKey key, const MetaValue& item) {
    switch (item.type()) {
        case MetaValue::Type::null: Py_RETURN_NONE;
        case MetaValue::Type::boolean:
            if (*item.get_if<bool>()) Py_RETURN_TRUE;
            Py_RETURN_FALSE;
        case MetaValue::Type::unsigned_number: return count_to_py(*item.get_if<uint64_t>());
        case MetaValue::Type::signed_number: return PyLong_FromLongLong(*item.get_if<int64_t>());
        case MetaValue::Type::real: return PyFloat_FromDouble(*item.get_if<double>());
        case MetaValue::Type::text: return string(*item.get_if<std::string>());
        case MetaValue::Type::texts: {
            const auto& texts = *item.get_if<std::vector<std::string>>();
            if (key == MetaKey::header_row) return column_names(texts);
            return text_list(texts, [this](const std::string& t) { return string(t); });
        }
        case MetaValue::Type::pair: return pair_list(*item.get_if<MetaPair>());
        case MetaValue::Type::tree: {
            const MetaTree& tree = *item.get_if<MetaTree>();
            if (!tree) Py_RETURN_NONE;
            auto shared_str = [this](const std::string& s) { return string(s); };
            return to_py(tree.get(), 1, shared_str);
        }
        case MetaValue::Type::shared: return shared_value(key, *item.get_if<SharedMetaValue>());
    }
    Py_RETURN_NONE;
}

PyObject* ChunkConverter::shared_value(MetaKey key, const SharedMetaValue& v) {
    SharedSlot* slot = nullptr;
    for (SharedSlot& s : shared_values_)
        if (s.obj && s.value == v) slot = &s;
    if (!slot) {
        PyObject* obj = shared_object(key, *v);
        if (!obj) return nullptr;
        slot = &shared_values_[next_shared_++ % shared_values_.size()];
        Py_XDECREF(slot->obj);
        slot->obj = obj;
        slot->value = v;
    }
    if (PyList_CheckExact(slot->obj)) return PyList_GetSlice(slot->obj, 0, PyList_Size(slot->obj));
    Py_INCREF(slot->obj);
    return slot->obj;
}

PyObject* ChunkConverter::shared_object(MetaKey key, const MetaValue& v) {
    auto kept = [this](const std::string& t) { return shared_texts_.get(t); };
    if (const auto* text = v.get_if<std::string>()) return kept(*text);
    if (const auto* texts = v.get_if<std::vector<std::string>>()) return text_list(*texts, kept);
    return plain_value(key, v);
}

// Out of line: inlined, it made every other value's conversion pay for the registers it uses.
[[gnu::noinline]] PyObject* ChunkConverter::pair_list(const MetaPair& p) noexcept {
    // Built directly: a format string is parsed again for every chunk's range. A range mostly
    // starts and ends in one record: one int serves both ends.
    PyObject* first = pair_number(p.first);
    if (!first) return nullptr;
    PyObject* second = p.second == p.first ? (Py_INCREF(first), first) : pair_number(p.second);
    PyObject* list = second ? PyList_New(2) : nullptr;
    if (!list) {
        Py_DECREF(first);
        Py_XDECREF(second);
        return nullptr;
    }
    PyList_SetItem(list, 0, first);
    PyList_SetItem(list, 1, second);
    return list;
}

PyObject* ChunkConverter::kept_number(uint64_t n) noexcept {
    // Neighbouring chunks' ranges share their records: past the numbers Python keeps made, the
    // last two are made once. An int cannot change, so sharing one is invisible.
    for (Number& kept : numbers_) {
        if (kept.obj && kept.value == n) {
            Py_INCREF(kept.obj);
            return kept.obj;
        }
    }
    PyObject* obj = count_to_py(n);
    if (!obj) return nullptr;
    Number& slot = numbers_[next_number_++ % numbers_.size()];
    Py_XDECREF(slot.obj);
    Py_INCREF(obj);
    slot = Number{n, obj};
    return obj;
}

template <typename MakeStr>
PyObject* ChunkConverter::text_list(const std::vector<std::string>& texts, MakeStr make_str) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(texts.size()));
    if (!list) return nullptr;
    for (size_t i = 0; i < texts.size(); ++i) {
        PyObject* o = make_str(texts[i]);
        if (!o) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SetItem(list, static_cast<Py_ssize_t>(i), o);
    }
    return list;
}

PyObject* ChunkConverter::column_names(const std::vector<std::string>& names) {
    // Every chunk of a table carries its column names, mostly those of the chunk before: their
    // strs are made once, and each chunk's list of its own is a slice of a private list of them,
    // one block copy instead of an item set at a time.
    if (names_list_ && names.size() == names_.size() &&
        std::equal(names.begin(), names.end(), names_.begin(),
                   [](const std::string& a, const std::string& b) { return same_bytes(a, b); }))
        return PyList_GetSlice(names_list_, 0, static_cast<Py_ssize_t>(names.size()));
    PyObject* list = text_list(names, [this](const std::string& t) { return string(t); });
    if (!list) return nullptr;
    forget_names();
    try {
        names_ = names;
    } catch (const std::bad_alloc&) {
        names_.clear();
        return list;  // only an optimisation is lost
    }
    names_list_ = PyList_GetSlice(list, 0, static_cast<Py_ssize_t>(names.size()));
    if (!names_list_) {
        PyErr_Clear();  // only an optimisation is lost
        names_.clear();
    }
    return list;
}

void ChunkConverter::forget_names() noexcept {
    Py_CLEAR(names_list_);
    names_.clear();
}

PyObject* ChunkConverter::fresh_metadata(const Meta& m, const SharedDocument& shared) {
    PyObject* dict = PyDict_New();
    if (!dict) return nullptr;
    size_t pos = 0;
    for (const MetaEntry& e : m.entries()) {
        PyObject* pk = key_str(e, pos++);
        PyObject* o = pk ? item_value(e.key, e.value, shared) : nullptr;
        if (!o || PyDict_SetItem(dict, pk, o) != 0) {
            Py_XDECREF(pk);
            Py_XDECREF(o);
            Py_DECREF(dict);
            return nullptr;
        }
        Py_DECREF(pk);
        Py_DECREF(o);
    }
    return dict;
}

void ChunkConverter::remember_template(PyObject* dict, const Meta& m, const std::array<PyObject*, TEMPLATE_KEYS>& keys,
                                       const std::array<PyObject*, TEMPLATE_KEYS>& values) noexcept {
    forget_template();
    const auto& items = m.entries();
    // A key outside the list is not compared by its id: no template for such metadata.
    for (const MetaEntry& e : items)
        if (e.key == MetaKey::named) return;
    // A private copy: the caller's dict may be changed by its owner, the template never is, so
    // the keys and values it holds stay what template_keys_ and template_values_ point at.
    PyObject* copy = PyDict_Copy(dict);
    if (!copy) {
        PyErr_Clear();  // only an optimisation is lost
        return;
    }
    for (size_t pos = 0; pos < items.size(); ++pos) {
        template_key_ids_[pos] = items[pos].key;
        template_scalars_[pos].assign(items[pos].value, MAX_SHARED_BYTES);
        template_keys_[pos] = keys[pos];
        template_values_[pos] = values[pos];
    }
    template_ = copy;
    template_size_ = items.size();
}

bool ChunkConverter::follow_template(size_t pos, PyObject* key, PyObject* value, const MetaValue& v) noexcept {
    if (!template_) return false;
    if (PyDict_SetItem(template_, key, value) != 0) {
        PyErr_Clear();  // only an optimisation is lost
        forget_template();
        return false;
    }
    template_values_[pos] = value;  // borrowed from the template, which now holds it
    template_scalars_[pos].assign(v, MAX_SHARED_BYTES);
    return true;
}

void ChunkConverter::forget_template() noexcept {
    Py_CLEAR(template_);
    template_size_ = 0;
}

PyObject* ChunkConverter::chunk(const Chunk& c) noexcept {
    // Made on first use and kept (a failed attempt is tried again on the next chunk).
    static PyObject* k_content = nullptr;
    static PyObject* k_content_type = nullptr;
    static PyObject* k_metadata = nullptr;
    if (!k_content) k_content = interned_str("content");
    if (k_content && !k_content_type) k_content_type = interned_str("content_type");
    if (k_content_type && !k_metadata) k_metadata = interned_str("metadata");
    if (!k_metadata) return nullptr;
    PyObject* d = chunk_shapes().copy(c.content_type, k_content, k_content_type, k_metadata);
    PyObject* content = d ? utf8_to_py(c.content.data(), c.content.size()) : nullptr;
    if (!set_item_steal(d, k_content, content)) {
        Py_XDECREF(d);
        return nullptr;
    }
    // Borrowed from `d` while this chunk's metadata is converted.
    content_py_ = content;
    content_data_ = c.content.data();
    content_size_ = c.content.size();
    const bool done = set_item_steal(d, k_metadata, metadata(c.metadata, c.document));
    content_py_ = nullptr;
    if (!done) {
        Py_DECREF(d);
        return nullptr;
    }
    return d;
}

}  // namespace brevora::py
