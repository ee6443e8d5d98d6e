// Chunk metadata as typed fields: a list of (key, value) in the order the builder wrote them,
// each key one of the names below and each value a plain type. A JSON tree appears only where the
// document itself holds one (or a value of no plain shape), so building a chunk's metadata never
// builds a JSON object and the bindings make the Python dict straight from the fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace brevora {

using Json = nlohmann::ordered_json;

// Every key a chunk's metadata may hold, by family, each family's in the order its chunks show
// them. A key outside the list (none is written today) is carried with its name as `named`.
#define BREVORA_META_KEYS(X)                                                                       \
    /* text, Markdown and HTML structural records */                                               \
    X(section_heading) X(heading_path) X(section_level) X(footnotes_captions) X(page_number)       \
    X(document_metadata) X(record_range)                                                           \
    /* the chunking modes' records */                                                              \
    X(chunk_index) X(total_chunks) X(paragraph_count) X(block_count) X(paragraph_index) X(paragraph_type)\
    X(heading_level) X(window_index) X(window_size) X(overlap) X(is_split) X(split_part) X(source) \
    X(sentence_count) X(token_count) X(word_count) X(char_count) X(start_char) X(end_char)         \
    X(low_grouping_quality) X(total_input_blocks) X(paragraph_range) X(merge_reasons)              \
    X(primary_merge_reason)                                                                        \
    /* pictures */                                                                                 \
    X(image_name) X(alt_text)                                                                      \
    /* slides */                                                                                   \
    X(slide_number) X(slide_title) X(slide_count)                                                  \
    /* e-book chapters */                                                                          \
    X(spine_index) X(href) X(is_navigation)                                                        \
    /* messages */                                                                                 \
    X(message_index) X(message_subject) X(message_from) X(message_date) X(message_id) X(in_reply_to)\
    X(references)                                                                                  \
    /* rows, sheets and tables */                                                                  \
    X(sheet_name) X(sheet_index) X(table_name) X(is_named_table) X(region_index) X(row_index)      \
    X(header_row) X(col_count) X(row_count) X(rows_per_chunk) X(actual_row_count) X(start_row)     \
    X(end_row) X(start_col) X(end_col) X(row_start) X(row_end) X(group_index) X(category_column)   \
    X(category_value) X(avg_group_size) X(used_fallback) X(has_print_area) X(print_area_ref)       \
    X(has_named_tables) X(named_tables) X(skipped_sheets)                                          \
    /* the paragraph, slide and section modes' records of the office formats */                    \
    X(actual_sentence_count) X(avg_block_length) X(block_types) X(heading_count) X(headings)       \
    X(image_count) X(index) X(is_heading) X(is_list) X(is_table) X(keyword_density) X(level)       \
    X(list_item_count) X(list_level) X(merge_reason) X(page_break_type) X(paragraph_indices)       \
    X(paragraph_meta) X(section_heading_level) X(sentences_per_chunk) X(slide_range)               \
    X(slides_per_chunk) X(source_paragraph_heading_level) X(source_paragraph_index)                \
    X(source_paragraph_is_heading) X(source_paragraph_is_list) X(source_paragraph_is_table)        \
    X(source_slide) X(split_total) X(table_cells) X(table_columns) X(table_count) X(table_rows)    \
    X(text) X(total_slides) X(truncated) X(has_body_content) X(has_header) X(has_list)             \
    X(delimiter_detected) X(encoding) X(header_text) X(footer_text) X(footnotes) X(endnotes) X(id)

enum class MetaKey : uint8_t {
#define BREVORA_META_KEY_ENUM(name) name,
    BREVORA_META_KEYS(BREVORA_META_KEY_ENUM)
#undef BREVORA_META_KEY_ENUM
    named,  // a key outside the list: the entry carries its name
};

inline constexpr size_t META_KEY_COUNT = static_cast<size_t>(MetaKey::named);

// The key's name; empty for `named`.
std::string_view meta_key_name(MetaKey key) noexcept;
// The key of a name; `named` when the list has none.
MetaKey meta_key_of(std::string_view name) noexcept;

// A JSON value held by pointer: a tree the document holds, freed without allocating. Copies
// copy the tree.
class MetaTree {
public:
    MetaTree() = default;
    explicit MetaTree(Json value);
    MetaTree(const MetaTree& other);
    MetaTree(MetaTree&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}
    MetaTree& operator=(const MetaTree& other);
    // Inline for the common empty case: every Meta holds one, mostly empty.
    MetaTree& operator=(MetaTree&& other) noexcept {
        if (tree_ || other.tree_) assign(std::move(other));
        return *this;
    }
    ~MetaTree() {
        if (tree_) free();
    }
    void swap(MetaTree& other) noexcept { std::swap(tree_, other.tree_); }
    explicit operator bool() const noexcept { return tree_ != nullptr; }
    const Json& get() const noexcept { return *tree_; }
    Json& get() noexcept { return *tree_; }

private:
    void assign(MetaTree&& other) noexcept;
    void free() noexcept;
    Json* tree_ = nullptr;
};

// Two unsigned numbers, a list of two in Python (a record range).
struct MetaPair {
    uint64_t first = 0;
    uint64_t second = 0;
};

class MetaValue;
// A value many chunks carry alike (a message's subject and references on each of its chunks),
// held once for all of them: a chunk reads as if it held its own copy.
using SharedMetaValue = std::shared_ptr<const MetaValue>;

// One value: null, a boolean, an unsigned or signed integer, a float, a text, a list of texts,
// a pair of numbers, a JSON tree or a shared value. The types mirror JSON's numbers: an unsigned
// integer stays unsigned, a signed one signed.
class MetaValue {
public:
    using Storage = std::variant<std::nullptr_t, bool, uint64_t, int64_t, double, std::string,
                                 std::vector<std::string>, MetaPair, MetaTree, SharedMetaValue>;
    enum class Type : uint8_t { null, boolean, unsigned_number, signed_number, real, text, texts, pair, tree, shared };

    MetaValue() : v_(nullptr) {}
    MetaValue(std::nullptr_t) : v_(nullptr) {}
    MetaValue(bool b) : v_(b) {}
    template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    MetaValue(I i) {
        if constexpr (std::is_unsigned_v<I>) v_ = static_cast<uint64_t>(i);
        else v_ = static_cast<int64_t>(i);
    }
    MetaValue(double d) : v_(d) {}
    MetaValue(std::string s) : v_(std::move(s)) {}
    MetaValue(std::string_view s) : v_(std::string(s)) {}
    MetaValue(const char* s) : v_(std::string(s)) {}
    // An absent value is null.
    template <typename T>
    MetaValue(const std::optional<T>& v) {
        if (v) *this = MetaValue(*v);
    }
    template <typename T>
    MetaValue(std::optional<T>&& v) {
        if (v) *this = MetaValue(std::move(*v));
    }
    MetaValue(std::vector<std::string> items) : v_(std::move(items)) {}
    MetaValue(MetaPair p) : v_(p) {}
    // A tree as it is: a nested object the chunk holds.
    explicit MetaValue(MetaTree tree) : v_(std::move(tree)) {}
    // A value held with others; a null one is null itself.
    explicit MetaValue(SharedMetaValue shared) {
        if (shared && !shared->is_null()) v_ = std::move(shared);
    }
    // A JSON value: a scalar, a list of texts or a pair becomes that plain value, anything else
    // a tree. Explicit, so that a JSON value reaches a typed field only where a builder says so.
    explicit MetaValue(const Json& j);
    explicit MetaValue(Json&& j);

    Type type() const noexcept { return static_cast<Type>(v_.index()); }
    bool is_null() const noexcept { return type() == Type::null; }
    template <typename T>
    const T* get_if() const noexcept {
        return std::get_if<T>(&v_);
    }
    template <typename T>
    T* get_if() noexcept {
        return std::get_if<T>(&v_);
    }

    // Writes a text over this value, keeping a text's storage.
    void assign_text(std::string_view s);
    void assign_text(const std::optional<std::string>& s);

    Json to_json() const;

private:
    [[no_unique_address]] Storage v_;  // leaves its tail padding to an entry's key
};

// A key's own name, for a key outside the list only. It is held out of line: every entry
// written today is of a listed key, and a mailbox's chunks hold millions of entries.
class MetaName {
public:
    MetaName() noexcept = default;
    MetaName(std::string name) : name_(name.empty() ? nullptr : std::make_unique<std::string>(std::move(name))) {}
    MetaName(const MetaName& other) : name_(other.name_ ? std::make_unique<std::string>(*other.name_) : nullptr) {}
    MetaName(MetaName&&) noexcept = default;
    MetaName& operator=(const MetaName& other) {
        if (this != &other) name_ = other.name_ ? std::make_unique<std::string>(*other.name_) : nullptr;
        return *this;
    }
    MetaName& operator=(MetaName&&) noexcept = default;
    const std::string& str() const noexcept;
    operator std::string_view() const noexcept { return str(); }
    size_t capacity() const noexcept { return name_ ? name_->capacity() : 0; }

private:
    std::unique_ptr<std::string> name_;
};

struct MetaEntry {
    // The value is taken by reference: an entry is made where it stays, its value moved once.
    MetaEntry(MetaKey k, MetaValue&& v, MetaName n = {}) noexcept : value(std::move(v)), key(k), name(std::move(n)) {}
    // The key sits in the value's tail padding: an entry takes 48 bytes, not 56.
    [[no_unique_address]] MetaValue value;
    MetaKey key;
    MetaName name;  // for `named` only
    std::string_view key_name() const noexcept { return key == MetaKey::named ? std::string_view(name) : meta_key_name(key); }
};
static_assert(sizeof(MetaEntry) <= 48);

// A chunk's metadata: an object of typed entries, or (never written by a builder today, kept for
// a value handed in as JSON) another JSON value; null by default.
class Meta {
public:
    Meta() = default;
    // An empty object with room for `keys` entries.
    static Meta object(size_t keys = 0);
    // From a JSON value handed in whole (tests, checks): an object becomes typed entries in its
    // order. Explicit, so that no builder goes through a JSON object by accident.
    explicit Meta(const Json& j);
    explicit Meta(Json&& j);
    Meta(const Meta&) = default;
    Meta(Meta&&) noexcept = default;
    Meta& operator=(const Meta&) = default;
    // Records and chunks move their metadata often, mostly into a null one: that takes the
    // entries without the destroy-and-free pass a vector's move assignment makes.
    Meta& operator=(Meta&& other) noexcept {
        if (entries_.capacity() == 0) entries_.swap(other.entries_);
        else entries_ = std::move(other.entries_);
        object_ = other.object_;
        other_ = std::move(other.other_);
        return *this;
    }
    ~Meta() = default;
    // Exchanges the two whole, allocating and freeing nothing (kept metadata changes hands so).
    void swap(Meta& other) noexcept {
        entries_.swap(other.entries_);
        std::swap(object_, other.object_);
        other_.swap(other.other_);
    }

    bool is_object() const noexcept { return object_; }
    bool is_null() const noexcept { return !object_ && !other_; }
    size_t size() const noexcept { return entries_.size(); }
    const std::vector<MetaEntry>& entries() const noexcept { return entries_; }
    std::vector<MetaEntry>& entries() noexcept { return entries_; }
    // A value that is not an object (null when none); only when !is_object().
    const Json* other() const noexcept;

    // Appends a key the object does not hold yet. Turns a null into an object. Inline: where the
    // value's type is known at the call, its moves into the entry need no dispatch on the type.
    Meta& add(MetaKey key, MetaValue value) {
        if (!object_) become_object();
        entries_.emplace_back(key, std::move(value));
        return *this;
    }
    // Sets a key in place when present, else appends it.
    void set(MetaKey key, MetaValue value);
    MetaValue* find(MetaKey key) noexcept;
    const MetaValue* find(MetaKey key) const noexcept;
    const MetaValue* find(std::string_view name) const noexcept;

    // Reading as JSON, for checks and tests: a copy.
    Json to_json() const;
    std::string dump() const;
    bool contains(std::string_view name) const noexcept { return find(name) != nullptr; }
    // Copies, const so that an assignment to one does not compile: set() writes.
    const Json operator[](std::string_view name) const;  // null when absent
    const Json at(std::string_view name) const;           // throws when absent
    const Json value(std::string_view name, const Json& fallback) const;
    const Json back() const;                               // the last entry's value
    operator Json() const;                           // to_json()
    bool operator==(const Meta& other) const;
    bool operator==(const Json& other) const;

    // Empties the entries, keeping their storage.
    void clear() noexcept;

private:
    void become_object() noexcept;

    std::vector<MetaEntry> entries_;
    bool object_ = false;
    MetaTree other_;  // a value that is not an object and not null
};

}  // namespace brevora
