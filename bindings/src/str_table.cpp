#include "str_table.h"

#include <functional>
#include <new>
#include <string_view>

#include "text_to_py.h"

namespace brevora::py {

namespace {

bool keepable(const std::string& s) noexcept {
    for (char c : s)
        if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

StrTable::~StrTable() {
    for (Entry& e : entries_) Py_XDECREF(e.str);
}

PyObject* StrTable::get(const std::string& s) noexcept {
    // Room first, so that the free entry found is where the new str stays.
    if (!keepable(s) || ((size_ + 1) * 2 > entries_.size() && !grow())) return utf8_to_py(s.data(), s.size());
    const size_t hash = std::hash<std::string_view>{}(s);
    const size_t mask = entries_.size() - 1;
    Entry* place = nullptr;
    for (size_t i = 0; i < MAX_PROBES; ++i) {
        Entry& e = entries_[(hash + i) & mask];
        if (!e.str) {
            place = &e;
            break;
        }
        // An ASCII str has as many characters as its text has bytes.
        if (e.hash == hash && PyUnicode_GetLength(e.str) == static_cast<Py_ssize_t>(s.size()) &&
            PyUnicode_CompareWithASCIIString(e.str, s.c_str()) == 0) {
            Py_INCREF(e.str);
            return e.str;
        }
    }
    PyObject* str = utf8_to_py(s.data(), s.size());
    if (!str || !place) return str;  // a run too long: the str is only not kept
    Py_INCREF(str);
    *place = Entry{hash, str};
    ++size_;
    return str;
}

bool StrTable::grow() noexcept {
    std::vector<Entry> bigger;
    try {
        bigger.resize(entries_.empty() ? 64 : entries_.size() * 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t mask = bigger.size() - 1;
    for (const Entry& e : entries_) {
        if (!e.str) continue;
        size_t i = e.hash & mask;
        while (bigger[i].str) i = (i + 1) & mask;
        bigger[i] = e;
    }
    entries_.swap(bigger);
    return true;
}

}  // namespace brevora::py
