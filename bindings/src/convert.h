// Turning core chunks into Python dicts, with what one call's chunks have in common made once.
// Used with the interpreter lock held only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "base/json.h"
#include "pyapi.h"
#include "str_table.h"
#include "text_to_py.h"

namespace brevora::py {

// Converts the chunks of one call (or one iterator), in order. What it shares between them:
// - "document_metadata" describes the whole document: each chunk's metadata refers to the one
//   dict made for it. A document the core shares between chunks is converted once per shared
//   value; one written into each chunk's metadata is shared as long as it stays the same (it
//   does for every chunk of a call); a changed value gets a dict of its own.
// - Short metadata strings that repeat between neighbouring chunks (section headings, names)
//   are made once, and one equal to the chunk's content (a heading's) is the content's str. A
//   str cannot change, so sharing one is invisible.
// - Metadata dicts with the keys of the one before are copies of a private template dict, and
//   a chunk's dict is a copy of a private one for its content type.
// - A table's column names equal to the last ones made are the same strs, in a list of the
//   chunk's own.
// - A record range's numbers equal to the last ones made are the same ints, in a list of the
//   chunk's own.
// - A value the chunks share (a message's subject and references on each of its chunks) is made
//   once: the same str, or a list of the chunk's own holding the same strs. Its texts are one str
//   each for the whole call: a thread's message-ids recur in every later message's references,
//   and each list then costs a pointer a reference.
// Every other value (content, metadata dicts and lists) is a fresh object per chunk.
class ChunkConverter {
public:
    ChunkConverter() = default;
    ~ChunkConverter();
    ChunkConverter(const ChunkConverter&) = delete;
    ChunkConverter& operator=(const ChunkConverter&) = delete;

    // {"content": str, "content_type": str, "metadata": dict}; none with the Python error set.
    // Never throws.
    PyObject* chunk(const Chunk& chunk) noexcept;

    // Any JSON value, shared nothing (a value outside a chunk).
    static PyObject* value(const Json& v) noexcept;

private:
    struct Slot {
        std::string text;
        PyObject* obj = nullptr;
    };
    using Memo = std::array<Slot, 16>;

    static constexpr size_t TEMPLATE_KEYS = 16;
    static_assert(TEMPLATE_KEYS <= 32, "a match keeps one bit per key in a uint32_t");

    // A template value that a later chunk's may equal: a text (short enough to share), an
    // integer, a boolean or null, kept so that comparing and replacing it allocates nothing
    // once its text has room. Anything else is `reusable` false, which nothing equals.
    struct ScalarCopy {
        bool reusable = false;
        MetaValue::Type type = MetaValue::Type::null;
        std::string text;   // a text's bytes
        uint64_t bits = 0;  // an integer's or a boolean's value
        bool equals(const MetaValue& v) const noexcept;
        void assign(const MetaValue& v, size_t max_string_bytes) noexcept;
    };

    // Whether metadata `m` has the template's keys, in its order; `changed` then has a bit set
    // at each position whose value is not the template's.
    bool match_template(const Meta& m, const SharedDocument& shared, uint32_t& changed) const noexcept;

    PyObject* metadata(const Meta& m, const SharedDocument& shared) noexcept;
    PyObject* fresh_metadata(const Meta& m, const SharedDocument& shared);
    // Metadata with the template's keys: a copy of the template, which takes the values that
    // changed (the positions set in `changed`) first.
    PyObject* from_template(const Meta& m, const SharedDocument& shared, uint32_t changed);
    // A metadata value: the shared document dict, or the document's dict, at a document key.
    PyObject* item_value(MetaKey key, const MetaValue& item, const SharedDocument& shared);
    PyObject* plain_value(MetaKey key, const MetaValue& item);
    // A list of a str per text, each made by `make_str`.
    template <typename MakeStr>
    PyObject* text_list(const std::vector<std::string>& texts, MakeStr make_str);
    // A pair of numbers (a record range) as a list of two.
    PyObject* pair_list(const MetaPair& p) noexcept;
    // A number of a pair, the last ones made shared.
    PyObject* pair_number(uint64_t n) noexcept {
        return n < 256 ? PyLong_FromLong(static_cast<long>(n)) : kept_number(n);  // Python keeps the small ones
    }
    PyObject* kept_number(uint64_t n) noexcept;
    // A table's column names: a list of the chunk's own, its strs those of the last names made
    // when the names are the same.
    PyObject* column_names(const std::vector<std::string>& names);
    void forget_names() noexcept;
    // A shared value's object, made once while it is among the last few met.
    PyObject* shared_value(MetaKey key, const SharedMetaValue& v);
    // A shared value's object, its texts those kept for the call.
    PyObject* shared_object(MetaKey key, const MetaValue& v);
    // The interned str of an entry's key, a new reference.
    PyObject* key_str(const MetaEntry& e, size_t pos) noexcept;
    void remember_template(PyObject* dict, const Meta& m, const std::array<PyObject*, TEMPLATE_KEYS>& keys,
                           const std::array<PyObject*, TEMPLATE_KEYS>& values) noexcept;
    // Sets the template's value at `pos` to `value`, converted from `v`; false when it could not
    // (the template is then forgotten).
    bool follow_template(size_t pos, PyObject* key, PyObject* value, const MetaValue& v) noexcept;
    void forget_template() noexcept;
    PyObject* document(const Json& d) noexcept;
    PyObject* shared_document(const SharedDocument& d) noexcept;
    PyObject* string(const std::string& s) noexcept;
    // A key outside the key list, remembered by its position: found by comparing bytes.
    static PyObject* remembered(Memo& memo, size_t pos, const std::string& s) noexcept;
    // The interned str of `s`, kept in `slot` in place of what it held.
    static PyObject* intern_into(Slot& slot, const std::string& s) noexcept;
    static constexpr size_t SLOTS = 64;            // a few chunks' worth of distinct short strings
    static constexpr size_t MAX_SHARED_BYTES = 256;  // longer strings rarely repeat
    std::array<Slot, SLOTS> strings_{};
    Memo keys_{};
    struct Number {
        uint64_t value = 0;
        PyObject* obj = nullptr;
    };
    std::array<Number, 2> numbers_{};  // the last numbers of pairs made, past Python's own small ones
    size_t next_number_ = 0;           // the slot a new one takes, round robin
    // The content str of the chunk being converted and the bytes it was made from, while its
    // metadata is: a short metadata string equal to it is that str.
    PyObject* content_py_ = nullptr;
    const char* content_data_ = nullptr;
    size_t content_size_ = 0;
    Json document_json_;
    PyObject* document_py_ = nullptr;
    SharedDocument shared_;  // kept alive so that its address names it
    PyObject* shared_py_ = nullptr;
    // The last column names made and a private list of their strs, never handed out (a str
    // cannot change, a list can: each chunk's list is a copy of it).
    std::vector<std::string> names_;
    PyObject* names_list_ = nullptr;
    // The last shared values met, each held (so that its address names it) with its object, a
    // list never handed out itself. A message's chunks follow one another: a few suffice.
    struct SharedSlot {
        SharedMetaValue value;
        PyObject* obj = nullptr;
    };
    std::array<SharedSlot, 8> shared_values_{};
    size_t next_shared_ = 0;  // the slot a new one takes, round robin
    StrTable shared_texts_;   // the texts of the shared values met
    // The last metadata dict whose keys differed from the one before, as a private copy: chunks
    // mostly have the same keys in the same order, and copying a dict of that shape costs one
    // block copy where inserting key after key grows the table twice. template_keys_ and
    // template_values_ are borrowed from it; template_scalars_ holds its scalar values, so an
    // unchanged string, integer, boolean or null is not set again.
    PyObject* template_ = nullptr;
    size_t template_size_ = 0;
    std::array<PyObject*, TEMPLATE_KEYS> template_keys_{};
    std::array<MetaKey, TEMPLATE_KEYS> template_key_ids_{};  // none `named`
    std::array<PyObject*, TEMPLATE_KEYS> template_values_{};
    std::array<ScalarCopy, TEMPLATE_KEYS> template_scalars_{};
};

}  // namespace brevora::py
