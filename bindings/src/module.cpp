// The extension module `_native`: made once per process and filled, format by format in the
// format table's order, by each format's family, then the bytes functions.
#include "format_table.h"
#include "modes/arg_rules.h"
#include "interpreter_exit.h"
#include "pyapi.h"
#include "registry.h"
#include "results.h"

#include <iterator>
#include <string_view>
#include <vector>

namespace {

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_native", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

PyObject* g_module = nullptr;  // the one module object of this process, the main interpreter's

bool register_format(brevora::py::Registrar& r, const brevora::formats::Format& f) {
    using brevora::formats::Family;
    namespace families = brevora::py::families;
    switch (f.python.family) {
        case Family::Document: return families::register_document(r, f);
        case Family::Paragraph: return families::register_paragraph(r, f);
        case Family::Table: return families::register_table(r, f);
        case Family::Workbook: return families::register_workbook(r, f);
    }
    return false;
}

const char* family_name(brevora::formats::Family family) {
    using brevora::formats::Family;
    switch (family) {
        case Family::Document: return "document";
        case Family::Paragraph: return "paragraph";
        case Family::Table: return "table";
        case Family::Workbook: return "workbook";
    }
    return "";
}

// Adds `name` to the module: a tuple of `make(row)` for each row of `rows` (each a new reference,
// or null with the Python error set).
template <typename Rows, typename Make>
bool add_tuple(PyObject* module, const char* name, const Rows& rows, Make make) {
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(std::size(rows)));
    if (!tuple) return false;
    Py_ssize_t i = 0;
    for (const auto& row : rows) {
        PyObject* item = make(row);
        if (!item || PyTuple_SetItem(tuple, i++, item) != 0) {  // steals item
            Py_DECREF(tuple);
            return false;
        }
    }
    if (PyModule_AddObject(module, name, tuple) != 0) {
        Py_DECREF(tuple);
        return false;
    }
    return true;
}

PyObject* str_of(std::string_view text) {
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// A tuple of the texts of `items`, in their order.
template <typename Items>
PyObject* str_tuple(const Items& items) {
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(std::size(items)));
    if (!tuple) return nullptr;
    Py_ssize_t i = 0;
    for (std::string_view item : items) {
        PyObject* text = str_of(item);
        if (!text || PyTuple_SetItem(tuple, i++, text) != 0) {  // steals text
            Py_DECREF(tuple);
            return nullptr;
        }
    }
    return tuple;
}

// The names of the modes of `modes`, in the mode table's order.
std::vector<std::string_view> mode_names(const brevora::modes::ModeSet& modes) {
    std::vector<std::string_view> names;
    for (const brevora::modes::ModeRow& row : brevora::modes::MODE_TABLE)
        if (modes.has(row.mode)) names.push_back(row.name);
    return names;
}

// __formats__: the format table as the stub generator and the tests read it, one dict per format
// with its "name", "extensions", "modes", "family", "picture_args" ("modes" or "sheet") and
// "description". A dunder, so it stays out of __all__ and the module's own names.
bool add_format_info(PyObject* module) {
    return add_tuple(module, "__formats__", brevora::format_table(), [](const brevora::formats::Format* f) -> PyObject* {
        const auto& py = f->python;
        PyObject* extensions = str_tuple(f->extensions);
        PyObject* modes = extensions ? str_tuple(mode_names(f->modes)) : nullptr;
        if (!modes) {
            Py_XDECREF(extensions);
            return nullptr;
        }
        return Py_BuildValue(  // "N" takes both references, also when it fails
            "{s:s#,s:N,s:N,s:s,s:s,s:s#}", "name", f->name.data(), static_cast<Py_ssize_t>(f->name.size()),
            "extensions", extensions, "modes", modes, "family",
            family_name(py.family), "picture_args",
            py.picture_args == brevora::formats::PictureArgs::Sheet ? "sheet" : "modes", "description",
            py.description.data(), static_cast<Py_ssize_t>(py.description.size()));
    });
}

const char* kind_name(brevora::ChunkError::Kind kind) {
    using K = brevora::ChunkError::Kind;
    switch (kind) {
        case K::Unsupported: return "unsupported";
        case K::InvalidArgument: return "invalid_argument";
        case K::Parse: return "parse";
        case K::Io: return "io";
        case K::OutOfMemory: return "out_of_memory";
    }
    return "";
}

// The mode names a rule holds, in the mode table's order; "*" for every call, an unknown mode too.
PyObject* rule_modes(const brevora::modes::ModeSet& modes) {
    using brevora::modes::Mode;
    if (modes.has(Mode::Unknown)) return Py_BuildValue("(s)", "*");
    return str_tuple(mode_names(modes));
}

// __arg_rules__: the argument rule table as the stub generator reads it, one dict per row with its
// "checks", "parameter", "modes", "rule", "message" and "kind".
bool add_rule_info(PyObject* module) {
    namespace modes = brevora::modes;
    return add_tuple(module, "__arg_rules__", modes::arg_rules(), [](const modes::ArgRule& row) -> PyObject* {
        const std::string_view checks = modes::checks_name(row.checks), param = modes::size_name(row.param),
                               rule = modes::rule_name(row.rule);
        const std::string message = modes::rule_message(row);
        PyObject* names = rule_modes(row.modes);
        if (!names) return nullptr;
        return Py_BuildValue("{s:s#,s:s#,s:N,s:s#,s:s#,s:s}", "checks", checks.data(),
                             static_cast<Py_ssize_t>(checks.size()), "parameter", param.data(),
                             static_cast<Py_ssize_t>(param.size()), "modes", names, "rule", rule.data(),
                             static_cast<Py_ssize_t>(rule.size()), "message", message.data(),
                             static_cast<Py_ssize_t>(message.size()), "kind", kind_name(row.kind));
    });
}

// __modes__: the mode table as the stub generator and the tests read it, one dict per mode with its
// "name", its own "parameters" (those a function fixed in the mode takes), and what it makes as
// the documentation says it of the document families ("blocks") and of the row families ("rows"),
// "" where none of that kind offers it.
bool add_mode_info(PyObject* module) {
    namespace modes = brevora::modes;
    return add_tuple(module, "__modes__", modes::MODE_TABLE, [](const modes::ModeRow& row) -> PyObject* {
        std::vector<std::string_view> own;
        for (const auto& size : row.own)
            if (size) own.push_back(modes::size_name(*size));
        PyObject* parameters = str_tuple(own);
        if (!parameters) return nullptr;
        return Py_BuildValue("{s:s#,s:N,s:s#,s:s#}", "name", row.name.data(),
                             static_cast<Py_ssize_t>(row.name.size()), "parameters", parameters, "blocks",
                             row.blocks.data(),
                             static_cast<Py_ssize_t>(row.blocks.size()), "rows", row.rows.data(),
                             static_cast<Py_ssize_t>(row.rows.size()));
    });
}

// The order of the names in the module is fixed: the table's order, then the bytes functions.
bool populate(brevora::py::Registrar& r) {
    for (const brevora::formats::Format* f : brevora::format_table())
        if (!register_format(r, *f)) return false;
    return brevora::py::dispatch_bytes::register_functions(r) && add_format_info(r.module()) &&
           add_rule_info(r.module()) && add_mode_info(r.module());
}

}  // namespace

extern "C" PyMODINIT_FUNC PyInit__native(void) {
    PyInterpreterState* interp = PyInterpreterState_Get();
    if (!interp) return nullptr;
    int64_t id = PyInterpreterState_GetID(interp);
    if (id < 0) return nullptr;
    // The module's state is the process's, so it lives in the main interpreter (always number 0)
    // alone: a sub-interpreter that imported it first would lock the main one out for good.
    if (id != 0) {
        PyErr_SetString(PyExc_ImportError, "py_brevora._native does not support sub-interpreters");
        return nullptr;
    }
    if (g_module) {
        Py_INCREF(g_module);
        return g_module;
    }
    if (!brevora::py::prepare_conversions() || !brevora::py::interpreter_exit::watch()) return nullptr;
    PyObject* m = PyModule_Create(&module_def);
    if (!m) return nullptr;
    brevora::py::Registrar registrar(m);
    if (!populate(registrar)) {
        Py_DECREF(m);  // discarded: a later import tries again
        return nullptr;
    }
    Py_INCREF(m);
    g_module = m;
    return m;
}
