/*
 * Turns C++ function definitions into built-in functions of a Python module and converts the
 * arguments of their calls. Registration stores the definition under the next slot number, builds
 * its docstring and method entry, and pairs it with the trampoline compiled for that slot. A call
 * enters through the trampoline, looks its definition up by slot, lets parse_args bind and convert
 * the arguments into an Args, and hands that to the definition's body. The converters report
 * failure by returning false with a Python exception set, which the caller passes on as nullptr.
 */
#include "binding.h"

#include "errors.h"
#include "function_docs.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace brevora::py {

// Gives back the references that convert_bytes took. This also covers a call whose conversion
// failed halfway: the values converted before the failure are released when the Args goes out of
// scope.
Args::~Args() {
    for (auto& v : values_)
        if (auto* b = std::get_if<BytesArg>(&v)) Py_XDECREF(b->owner);
}

// Matches by parameter name, not by address, so an equal Param declared elsewhere finds the value
// too. Returns nullptr before parse_args has bound a definition, or when the definition has no
// such parameter.
const Value* Args::find(const Param& p) const {
    if (!params_) return nullptr;
    for (size_t i = 0; i < params_->size() && i < values_.size(); ++i)
        if (std::string_view((*params_)[i].name) == p.name) return &values_[i];
    return nullptr;
}

const Value& Args::at(const Param& p) const {
    if (const Value* v = find(p)) return *v;
    throw std::out_of_range(std::string("no argument ") + p.name);
}

namespace {

// Returns an empty string with the Python error still pending if the text cannot be encoded, as
// with lone surrogates. Empty is also a valid result, so callers must check or clear the error
// themselves.
std::string utf8_of(PyObject* str) {
    PyObject* b = PyUnicode_AsUTF8String(str);
    if (!b) return {};
    char* p = nullptr;
    Py_ssize_t n = 0;
    PyBytes_AsStringAndSize(b, &p, &n);
    std::string out(p, static_cast<size_t>(n));
    Py_DECREF(b);
    return out;
}

std::string type_name(PyObject* obj) {
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__name__");
    if (!name) {
        PyErr_Clear();
        return "object";
    }
    std::string out = PyUnicode_Check(name) ? utf8_of(name) : "object";
    Py_DECREF(name);
    // Clears whatever error is pending, so call this only when about to raise a new one, not while
    // an exception must survive.
    PyErr_Clear();
    return out;
}

void raise_type(const std::string& msg) { PyErr_SetString(PyExc_TypeError, msg.c_str()); }

void raise_cannot_convert(const char* param, PyObject* obj, const char* expected) {
    raise_type("argument '" + std::string(param) + "': '" + type_name(obj) + "' object cannot be converted to '" +
               expected + "'");
}

// Re-raises a pending TypeError or OverflowError as "argument '{param}': {message}", keeping its
// type; other errors pass unchanged.
void name_argument_error(const char* param) {
    PyObject* kind = PyErr_ExceptionMatches(PyExc_TypeError)       ? PyExc_TypeError
                     : PyErr_ExceptionMatches(PyExc_OverflowError) ? PyExc_OverflowError
                                                                   : nullptr;
    if (!kind) return;
    PyObject *type, *value, *tb;
    // Fetching hands over the three references and clears the error indicator, so that str() on
    // the value runs with no exception pending. The value may be null, in which case the message
    // stays empty.
    PyErr_Fetch(&type, &value, &tb);
    std::string msg;
    if (value) {
        PyObject* s = PyObject_Str(value);
        if (s) {
            msg = utf8_of(s);
            Py_DECREF(s);
        }
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    // Drops an error raised by str() or by the encoding; the new exception is then set with an
    // empty message.
    PyErr_Clear();
    PyErr_SetString(kind, ("argument '" + std::string(param) + "': " + msg).c_str());
}

void raise_overflow(const char* param, const char* msg) {
    PyErr_SetString(PyExc_OverflowError, ("argument '" + std::string(param) + "': " + msg).c_str());
}

// Copies the text out by length, so the result does not depend on the Python object and embedded
// NUL characters are kept.
bool convert_str(const char* param, PyObject* obj, Value& out) {
    if (!PyUnicode_Check(obj)) {
        raise_cannot_convert(param, obj, "str");
        return false;
    }
    PyObject* b = PyUnicode_AsUTF8String(obj);  // lone surrogates raise UnicodeEncodeError unchanged
    if (!b) return false;
    char* p = nullptr;
    Py_ssize_t n = 0;
    PyBytes_AsStringAndSize(b, &p, &n);
    out = std::string(p, static_cast<size_t>(n));
    Py_DECREF(b);
    return true;
}

bool convert_u64(const char* param, PyObject* obj, Value& out) {
    // Accepts anything with __index__, so True becomes 1, while a float raises TypeError. Negative
    // numbers and those above 2**64 - 1 raise OverflowError in the conversion below.
    PyObject* idx = PyNumber_Index(obj);
    if (!idx) {
        name_argument_error(param);
        return false;
    }
    unsigned long long v = PyLong_AsUnsignedLongLong(idx);
    Py_DECREF(idx);
    // The error marker equals the valid value 2**64 - 1, so only a pending exception tells the two
    // apart.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        name_argument_error(param);
        return false;
    }
    out = static_cast<uint64_t>(v);
    return true;
}

bool convert_bool(const char* param, PyObject* obj, Value& out) {
    if (!PyBool_Check(obj)) {
        raise_cannot_convert(param, obj, "bool");
        return false;
    }
    out = obj == Py_True;
    return true;
}

// numpy.bool_ (named "bool" since NumPy 2), told by its type's module and name.
bool is_numpy_bool(PyObject* obj) {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(obj));
    PyObject* module = PyObject_GetAttrString(type, "__module__");
    if (!module) {
        PyErr_Clear();
        return false;
    }
    const bool numpy = PyUnicode_Check(module) && utf8_of(module) == "numpy";
    Py_DECREF(module);
    PyErr_Clear();
    if (!numpy) return false;
    const std::string name = type_name(obj);
    return name == "bool_" || name == "bool";
}

bool convert_flex_bool(const char* param, PyObject* obj, Value& out) {
    if (PyBool_Check(obj)) {
        out = obj == Py_True;
        return true;
    }
    if (!is_numpy_bool(obj)) {
        raise_cannot_convert(param, obj, "bool");
        return false;
    }
    int truth = PyObject_IsTrue(obj);
    if (truth < 0) return false;
    out = truth == 1;
    return true;
}

bool convert_bytes(const char* param, PyObject* obj, Value& out) {
    if (!PyBytes_Check(obj)) {
        raise_cannot_convert(param, obj, "bytes");
        return false;
    }
    char* p = nullptr;
    Py_ssize_t n = 0;
    if (PyBytes_AsStringAndSize(obj, &p, &n) != 0) return false;
    // The view points into the bytes object without copying, so this reference must keep the
    // object alive until ~Args releases it.
    Py_INCREF(obj);
    out = BytesArg{obj, std::string_view(p, static_cast<size_t>(n))};
    return true;
}

bool convert_opt_byte(const char* param, PyObject* obj, Value& out) {
    if (obj == Py_None) {
        out = std::optional<uint8_t>{};
        return true;
    }
    PyObject* idx = PyNumber_Index(obj);
    if (!idx) {
        name_argument_error(param);
        return false;
    }
    int overflow = 0;
    // An int outside the long long range returns -1 with overflow set to its sign and no
    // exception. So -1 with an error pending is a real failure, a plain -1 goes on to the negative
    // check, and both 256 and 2**70 end as "too big".
    long long v = PyLong_AsLongLongAndOverflow(idx, &overflow);
    Py_DECREF(idx);
    if (v == -1 && PyErr_Occurred()) {
        name_argument_error(param);
        return false;
    }
    if (overflow < 0 || (overflow == 0 && v < 0)) {
        raise_overflow(param, "can't convert negative int to unsigned");
        return false;
    }
    if (overflow > 0 || v > 255) {
        raise_overflow(param, "int too big to convert");
        return false;
    }
    out = std::optional<uint8_t>(static_cast<uint8_t>(v));
    return true;
}

bool convert_str_list(const char* param, PyObject* obj, Value& out) {
    // A str is a sequence too, but never a list of names.
    if (PyUnicode_Check(obj) || !PySequence_Check(obj)) {
        raise_cannot_convert(param, obj, "Sequence");
        return false;
    }
    // Its items are read by iteration, as list() reads them: the length a sequence reports is only
    // a claim (a __len__ of 2**62 over two items), so nothing is sized from it.
    PyObject* it = PyObject_GetIter(obj);
    if (!it) {
        name_argument_error(param);
        return false;
    }
    std::vector<std::string> items;
    while (PyObject* item = PyIter_Next(it)) {
        Value v;
        // An item that is not a str is reported under the list's own argument name, without its
        // position.
        bool ok = convert_str(param, item, v);
        Py_DECREF(item);
        if (!ok) {
            Py_DECREF(it);
            return false;
        }
        items.push_back(std::move(std::get<std::string>(v)));
    }
    Py_DECREF(it);
    // PyIter_Next returns null both at the end and when the iterator raises; only the pending
    // error shows that the list was cut short.
    if (PyErr_Occurred()) {
        name_argument_error(param);
        return false;
    }
    out = std::move(items);
    return true;
}

bool convert(const Param& p, PyObject* obj, Value& out) {
    switch (p.kind) {
        case ArgKind::Str: return convert_str(p.name, obj, out);
        case ArgKind::U64: return convert_u64(p.name, obj, out);
        case ArgKind::Bool: return convert_bool(p.name, obj, out);
        case ArgKind::FlexBool: return convert_flex_bool(p.name, obj, out);
        case ArgKind::Bytes: return convert_bytes(p.name, obj, out);
        case ArgKind::OptByte: return convert_opt_byte(p.name, obj, out);
        case ArgKind::StrList: return convert_str_list(p.name, obj, out);
    }
    return false;
}

// Needs a parameter that has a default; parse_args makes sure of this by rejecting missing
// required arguments first. A default that is neither bool nor string stands for None: an empty
// optional for OptByte, monostate for the other kinds, which the body must expect.
Value default_of(const Param& p) {
    const auto& d = *p.default_value;
    if (std::holds_alternative<bool>(d)) return std::get<bool>(d);
    if (std::holds_alternative<std::string>(d)) return std::get<std::string>(d);
    if (p.kind == ArgKind::OptByte) return std::optional<uint8_t>{};
    return std::monostate{};
}

// Gives 'a' for one name, 'a' and 'b' for two, and 'a', 'b', and 'c' for three.
std::string quoted_list(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            if (names.size() == 2) out += " and ";
            else if (i + 1 == names.size()) out += ", and ";
            else out += ", ";
        }
        out += "'" + names[i] + "'";
    }
    return out;
}

// Definitions live for the life of the process: the function objects point into them.
std::deque<FunctionDef>& function_store() {
    // A deque leaves its elements in place when it grows at the end; a vector would move them and
    // break the pointers held by functions already registered.
    static std::deque<FunctionDef> store;
    return store;
}

PyObject* call(size_t slot, PyObject* args, PyObject* kwargs) {
    const FunctionDef& def = function_store()[slot];
    return guarded_entry([&]() -> PyObject* {
        // The Args lives until the body has returned, so the byte views in it stay valid for the
        // whole body.
        Args a;
        if (!parse_args(def, args, kwargs, a)) return nullptr;
        return def.body(a);
    });
}

// One C entry point per registered function, so each function object's `self` stays the module
// (a plain built-in function) while still finding its own definition.
template <size_t Slot>
PyObject* trampoline(PyObject*, PyObject* args, PyObject* kwargs) {
    return call(Slot, args, kwargs);
}

using Trampoline = PyObject* (*)(PyObject*, PyObject*, PyObject*);
// Each slot costs one compiled trampoline, whether used or not; add_function refuses a
// registration once all are taken.
constexpr size_t MAX_FUNCTIONS = 320;

template <size_t... I>
constexpr std::array<Trampoline, sizeof...(I)> make_trampolines(std::index_sequence<I...>) {
    return {&trampoline<I>...};
}
// Element i is trampoline<i>, so the index into this table must be the definition's index in
// function_store.
constexpr auto TRAMPOLINES = make_trampolines(std::make_index_sequence<MAX_FUNCTIONS>{});

std::deque<PyMethodDef>& method_store() {
    static std::deque<PyMethodDef> store;
    return store;
}
std::deque<std::string>& doc_store() {
    static std::deque<std::string> store;
    return store;
}

}  // namespace

// Binds all arguments before converting any, so a wrong count, an unknown name or a missing
// argument is reported ahead of a wrong type. On failure an exception is set and out may be partly
// filled.
bool parse_args(const FunctionDef& def, PyObject* args, PyObject* kwargs, Args& out) {
    const size_t nparams = def.params.size();
    const size_t nargs = args ? static_cast<size_t>(PyTuple_Size(args)) : 0;
    if (nargs > nparams) {
        raise_type(def.name + "() takes " + std::to_string(nparams) + " positional arguments but " +
                   std::to_string(nargs) + (nargs == 1 ? " was" : " were") + " given");
        return false;
    }
    std::vector<PyObject*> slots(nparams, nullptr);  // borrowed
    for (size_t i = 0; i < nargs; ++i) slots[i] = PyTuple_GetItem(args, static_cast<Py_ssize_t>(i));
    if (kwargs && PyDict_Size(kwargs) > 0) {
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(kwargs, &pos, &key, &value)) {
            // A key that is not a str is looked up as an empty name; one that cannot be encoded
            // leaves an error pending and ends the call on the next line.
            std::string k = PyUnicode_Check(key) ? utf8_of(key) : std::string();
            if (PyErr_Occurred()) return false;
            size_t found = nparams;
            for (size_t i = 0; i < nparams; ++i)
                if (k == def.params[i].name) {
                    found = i;
                    break;
                }
            if (found == nparams) {
                raise_type(def.name + "() got an unexpected keyword argument '" + k + "'");
                return false;
            }
            // The slot was already filled by position, as in f(1, a=2) where a is the first
            // parameter.
            if (slots[found]) {
                raise_type(def.name + "() got multiple values for argument '" + k + "'");
                return false;
            }
            slots[found] = value;
        }
    }
    std::vector<std::string> missing;
    for (size_t i = 0; i < nparams; ++i)
        if (!slots[i] && !def.params[i].default_value) missing.emplace_back(def.params[i].name);
    if (!missing.empty()) {
        raise_type(def.name + "() missing " + std::to_string(missing.size()) + " required positional " +
                   (missing.size() == 1 ? "argument" : "arguments") + ": " + quoted_list(missing));
        return false;
    }
    // Sized before the first conversion, so that each value has its place and references taken
    // before a failure are found by ~Args.
    out.values_.resize(nparams);
    out.params_ = &def.params;
    for (size_t i = 0; i < nparams; ++i) {
        // Only an omitted argument takes its default. An explicit None goes through convert, where
        // OptByte is the one kind that accepts it.
        if (!slots[i]) {
            out.values_[i] = default_of(def.params[i]);
            continue;
        }
        if (!convert(def.params[i], slots[i], out.values_[i])) return false;
    }
    return true;
}

// Writes the signature in Python syntax, for example name(data, strict=False, sep=","). String
// defaults are copied without escaping, so they should contain no quotes or backslashes.
std::string text_signature(const FunctionDef& def) {
    std::string s = def.name + "(";
    for (size_t i = 0; i < def.params.size(); ++i) {
        if (i) s += ", ";
        s += def.params[i].name;
        if (const auto& d = def.params[i].default_value) {
            if (std::holds_alternative<bool>(*d)) s += std::get<bool>(*d) ? "=True" : "=False";
            else if (std::holds_alternative<std::string>(*d)) s += "=\"" + std::get<std::string>(*d) + "\"";
            else s += "=None";
        }
    }
    return s + ")";
}

// Takes over the caller's reference to obj and releases it on every path. A null obj is accepted
// and means that creating it failed; its exception is left in place, so a constructor's result can
// be passed in directly.
bool Registrar::add_object(const char* name, PyObject* obj) {
    if (!obj) return false;
    PyObject* all = PyObject_GetAttrString(module_, "__all__");
    if (!all) {
        PyErr_Clear();
        // The first object added to a module without __all__ creates the list; later calls append
        // to the same one.
        all = PyList_New(0);
        if (!all || PyObject_SetAttrString(module_, "__all__", all) != 0) {
            Py_XDECREF(all);
            Py_DECREF(obj);
            return false;
        }
    }
    PyObject* pyname = PyUnicode_FromString(name);
    bool ok = pyname && PyList_Append(all, pyname) == 0;
    Py_XDECREF(pyname);
    Py_DECREF(all);
    if (ok) ok = PyObject_SetAttrString(module_, name, obj) == 0;
    Py_DECREF(obj);
    return ok;
}

// The docstring the stub gives the function; none for a function added since the stubs were last
// generated (tools/gen_stubs.py --check fails until they are).
namespace {
std::string_view docstring_of(const FunctionDef& def) {
    const auto* end = std::end(FUNCTION_DOCS);
    // The binary search needs FUNCTION_DOCS sorted by name in string_view order. It stops at the
    // first name not less than the one sought, hence the equality test after it.
    const auto* it = std::lower_bound(std::begin(FUNCTION_DOCS), end, std::string_view(def.name),
                                      [](const FunctionDoc& d, std::string_view n) { return d.name < n; });
    return it != end && it->name == def.name ? it->doc : std::string_view();
}
}  // namespace

bool Registrar::add_function(FunctionDef def) {
    // Taken before the definition is stored, so it is the index the new element will get and the
    // one its trampoline will look up.
    const size_t slot = function_store().size();
    if (slot >= MAX_FUNCTIONS) {
        PyErr_SetString(PyExc_RuntimeError, "too many native functions for the binding table");
        return false;
    }
    FunctionDef& stored = function_store().emplace_back(std::move(def));
    // CPython splits a built-in's docstring at this "--" marker: the signature before it becomes
    // __text_signature__, which inspect.signature reads, and the rest becomes __doc__. The
    // signature must start with the function's own name for this to work.
    std::string& doc = doc_store().emplace_back(text_signature(stored) + "\n--\n\n" + std::string(docstring_of(stored)));
    // The entry keeps raw pointers to the name and the docstring, so both must come from the
    // stores and stay unchanged afterwards. METH_KEYWORDS makes CPython call the pointer with
    // three arguments, which matches the trampoline's real type despite the cast to PyCFunction.
    PyMethodDef& md = method_store().emplace_back(
        PyMethodDef{stored.name.c_str(), reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(TRAMPOLINES[slot])),
                    METH_VARARGS | METH_KEYWORDS, doc.c_str()});
    PyObject* modname = PyObject_GetAttrString(module_, "__name__");
    if (!modname) return false;
    // The function object takes its own references to the module and its name, and the name
    // becomes its __module__. A null result needs no check here, since add_object handles it.
    PyObject* fn = PyCFunction_NewEx(&md, module_, modname);
    Py_DECREF(modname);
    return add_object(stored.name.c_str(), fn);
}

}  // namespace brevora::py
