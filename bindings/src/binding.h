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

// Converted arguments in signature order.
class Args {
public:
    Args() = default;
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    ~Args();

    const std::string& str(size_t i) const { return std::get<std::string>(values_.at(i)); }
    uint64_t u64(size_t i) const { return std::get<uint64_t>(values_.at(i)); }
    bool flag(size_t i) const { return std::get<bool>(values_.at(i)); }
    std::string_view bytes(size_t i) const { return std::get<BytesArg>(values_.at(i)).view; }
    std::optional<uint8_t> opt_byte(size_t i) const { return std::get<std::optional<uint8_t>>(values_.at(i)); }
    const std::vector<std::string>& str_list(size_t i) const {
        return std::get<std::vector<std::string>>(values_.at(i));
    }

    std::vector<Value> values_;
};

using Body = std::function<PyObject*(Args&)>;

struct FunctionDef {
    std::string name;
    std::vector<Param> params;
    Body body;
    std::string summary;  // docstring text after the signature; empty for most functions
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
