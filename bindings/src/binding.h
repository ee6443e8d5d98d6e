// The table-driven binding scheme every format's binding file uses: parameters declared once,
// arguments matched by position or keyword with Python's own error texts, converted in order,
// and the interpreter lock released around exactly one core call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pyapi.h"

namespace brevora::py {

enum class ArgKind {
    Str,      // str (or subclass), taken as UTF-8
    U64,      // anything with __index__, 0 to 2^64-1
    Bool,     // a bool, strictly
    FlexBool, // a bool or a NumPy boolean scalar (known by its type, NumPy never imported)
    Bytes,    // bytes (or subclass), read in place
    OptByte,  // None or an int 0 to 255
    StrList,  // a sequence of str
};

struct Param {
    const char* name;
    ArgKind kind;
    // Optional parameters carry their default; the text signature shows it.
    std::optional<std::variant<std::monostate, bool, std::string>> default_value = std::nullopt;
};

// A bytes argument viewed in place; the object is kept alive by the Args holding it.
struct BytesArg {
    PyObject* owner = nullptr;
    std::string_view view;
};

using Value = std::variant<std::monostate, std::string, uint64_t, bool, BytesArg, std::optional<uint8_t>,
                           std::vector<std::string>>;

// Converted arguments, read by the parameter they were passed for. Reading a parameter the
// function does not declare is a fault of the binding (std::out_of_range).
class Args {
public:
    Args() = default;
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    ~Args();

    const std::string& str(const Param& p) const { return std::get<std::string>(at(p)); }
    uint64_t u64(const Param& p) const { return std::get<uint64_t>(at(p)); }
    bool flag(const Param& p) const { return std::get<bool>(at(p)); }
    std::string_view bytes(const Param& p) const { return std::get<BytesArg>(at(p)).view; }
    std::optional<uint8_t> opt_byte(const Param& p) const { return std::get<std::optional<uint8_t>>(at(p)); }
    const std::vector<std::string>& str_list(const Param& p) const {
        return std::get<std::vector<std::string>>(at(p));
    }
    // Whether the function declares `p`.
    bool has(const Param& p) const { return find(p) != nullptr; }
    // u64(p) where the function declares `p`, else `fallback`.
    uint64_t u64_or(const Param& p, uint64_t fallback) const {
        const Value* v = find(p);
        return v ? std::get<uint64_t>(*v) : fallback;
    }

    // In the order of `params`, which parse_args sets.
    std::vector<Value> values_;
    const std::vector<Param>* params_ = nullptr;

private:
    const Value* find(const Param& p) const;
    const Value& at(const Param& p) const;
};

using Body = std::function<PyObject*(Args&)>;

struct FunctionDef {
    std::string name;
    std::vector<Param> params;
    Body body;
};

// Adds functions and classes to the module in order, appending each name to __all__ first.
class Registrar {
public:
    explicit Registrar(PyObject* module) : module_(module) {}
    // Returns false with the Python error set.
    bool add_function(FunctionDef def);
    bool add_object(const char* name, PyObject* obj);  // steals obj
    PyObject* module() const { return module_; }

private:
    PyObject* module_;
};

// Matches and converts the call's arguments; false with the Python error set.
bool parse_args(const FunctionDef& def, PyObject* args, PyObject* kwargs, Args& out);

// "name(a, b, c=None)" as shown in docstrings.
std::string text_signature(const FunctionDef& def);

}  // namespace brevora::py
