#include "text_to_py.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <unordered_map>

#include "codecs/byte_scan.h"

namespace brevora::py {

// Interned strs kept for the process, for the short texts that come back again and again.
namespace {

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

class InternCache {
public:
    PyObject* get(std::string_view s) {
        auto it = map_.find(s);
        if (it != map_.end()) {
            Py_INCREF(it->second);
            return it->second;
        }
        PyObject* str = utf8_to_py(s.data(), s.size());
        if (!str || s.size() > MAX_KEY_BYTES || map_.size() >= MAX_ENTRIES) return str;
        PyUnicode_InternInPlace(&str);
        try {
            map_.emplace(std::string(s), str);
        } catch (const std::bad_alloc&) {
            return str;  // still a good str, just not cached
        }
        Py_INCREF(str);  // the cache's own reference
        return str;
    }

private:
    static constexpr size_t MAX_KEY_BYTES = 64;
    static constexpr size_t MAX_ENTRIES = 4096;
    std::unordered_map<std::string, PyObject*, StringHash, std::equal_to<>> map_;
};

InternCache& intern_cache() {
    static InternCache* cache = new InternCache;  // lives as long as the process, like the module
    return *cache;
}

PyObject* decode_whole(const char* p, const char* e) {
    return PyUnicode_DecodeUTF8(p, static_cast<Py_ssize_t>(e - p), "replace");
}

// CPython's decoder copies ASCII a word at a time until the first character beyond it; from there
// on it goes one character at a time, and it makes the str again at each wider kind it meets. A
// long text with a few such characters here and there (a name with an accent, typographic quotes,
// a full-width sign) costs several times an ASCII one, much of it faulting in the fresh pages of
// the copies. Such a text is decoded as pieces, its long ASCII stretches apart from the stretches
// that hold the other characters, and the pieces joined, which widens the ASCII ones in one pass.
// Cut only before ASCII bytes, which never sit inside a character, the pieces give the same str.
// Below a megabyte or so the pieces cost about what they save: a chunk's text is decoded whole, and
// so is all but a large document's Markdown.
constexpr size_t PIECES_MIN_TAIL = 1 << 20;  // past the first non-ASCII byte found: less is decoded whole
constexpr size_t ASCII_PIECE_MIN = 256;       // a stretch this long saves more than a piece costs
constexpr size_t DENSE_RUNS = 32;             // non-ASCII runs without such a stretch: a dense stretch
constexpr size_t DENSE_SKIP = 16 << 10;       // taken into a dense stretch's piece unscanned, at first
constexpr size_t DENSE_SKIP_MAX = 1 << 20;    // and at most

bool append_decoded(PyObject* list, const char* p, const char* e) {
    PyObject* piece = decode_whole(p, e);
    if (!piece) return false;
    const int rc = PyList_Append(list, piece);
    Py_DECREF(piece);
    return rc == 0;
}

// `first` is the first non-ASCII byte of [p, e).
PyObject* decode_in_pieces(const char* p, const char* e, const char* first) {
    static PyObject* empty = nullptr;  // kept, like the module
    if (!empty) empty = PyUnicode_FromStringAndSize("", 0);
    if (!empty) return nullptr;
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    const char* piece = p;     // where the piece being gathered starts
    size_t runs = 0;           // its non-ASCII runs
    size_t skip = DENSE_SKIP;  // what it takes in unscanned when they are dense
    bool ok = true;
    for (const char* q = first; ok && q < e;) {
        const char* ascii = skip_non_ascii(q, e);
        const char* next = skip_ascii(ascii, e);
        if (static_cast<size_t>(next - ascii) >= ASCII_PIECE_MIN) {
            ok = append_decoded(list, piece, ascii) && append_decoded(list, ascii, next);
            piece = next;
            runs = 0;
            skip = DENSE_SKIP;
        } else if (++runs >= DENSE_RUNS) {
            // Dense: cutting it would cost more than it saves. Its piece takes in what follows
            // unscanned, and the scan goes on past that for the next long ASCII stretch, so a
            // table drawn in box characters does not leave the rest of a long text whole. The
            // stretch taken in doubles while the text stays dense, up to a bound: a text dense
            // throughout is scanned little, and what a piece takes in past its dense text is at
            // most as long as that, and at most the bound.
            next = static_cast<size_t>(e - next) > skip ? next + skip : e;
            skip = std::min(2 * skip, DENSE_SKIP_MAX);
            runs = 0;
        }
        q = next;
    }
    if (ok && PyList_Size(list) == 0) {
        Py_DECREF(list);
        return decode_whole(p, e);
    }
    if (!ok || (piece < e && !append_decoded(list, piece, e))) {
        Py_DECREF(list);
        return nullptr;
    }
    PyObject* joined = PyUnicode_Join(empty, list);
    Py_DECREF(list);
    return joined;
}

// The first byte beyond ASCII of a sample of [p, e), 64 bytes of every 4 KiB; `e` when the sample
// holds none. A text whose few such bytes it misses is decoded whole, and an ASCII one costs the
// sample alone, not a read of it all. One the sample finds such a byte in is read through anyway.
const char* sampled_non_ascii(const char* p, const char* e) {
    for (; e - p >= 64; p += 4096) {
        const char* hit = skip_ascii(p, p + 64);
        if (hit != p + 64) return hit;
    }
    return e;
}

}  // namespace

PyObject* utf8_to_py(const char* p, size_t n) {
    const char* e = p + n;
    if (n < PIECES_MIN_TAIL) return decode_whole(p, e);
    const char* first = sampled_non_ascii(p, e);
    if (static_cast<size_t>(e - first) < PIECES_MIN_TAIL) return decode_whole(p, e);
    // From the first such byte, not the first the sample found: one it missed before that (a
    // character beyond the Basic Multilingual Plane most of all) would make all the text up to
    // there a piece of the widest kind, decoded a character at a time.
    return decode_in_pieces(p, e, skip_ascii(p, first));
}

PyObject* interned_str(std::string_view s) {
    try {
        return intern_cache().get(s);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

}  // namespace brevora::py
