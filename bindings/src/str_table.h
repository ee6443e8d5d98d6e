// One str per distinct text, for the texts a call meets again and again far apart (the
// message-ids of a thread, each named by every later message's references). Used with the
// interpreter lock held only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pyapi.h"

namespace brevora::py {

// Holds a reference to each str it keeps, until it is destroyed: its size is the number of
// distinct texts kept, which the input bounds. Only ASCII texts without NUL are kept, so that a
// str is compared with a text without asking it for UTF-8; the others get a fresh str each time.
class StrTable {
public:
    StrTable() = default;
    ~StrTable();
    StrTable(const StrTable&) = delete;
    StrTable& operator=(const StrTable&) = delete;

    // A new reference to the str kept for `s`, made and kept on first use; none with the Python
    // error set. Never throws: when room for it cannot be had, the str is only not kept.
    PyObject* get(const std::string& s) noexcept;

private:
    struct Entry {
        size_t hash = 0;
        PyObject* str = nullptr;
    };
    // A run of entries this long past a text's place means hashes that collide on purpose: the
    // text is then not kept, so that a crafted input costs a bounded search per text.
    static constexpr size_t MAX_PROBES = 32;

    bool grow() noexcept;
    std::vector<Entry> entries_;  // open addressing, a power of two long, at most half full
    size_t size_ = 0;
};

}  // namespace brevora::py
