// Row rendering shared by the row and window builders: the growing list of column names, the
// output budget, and the content of a run of rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv/options.h"
#include "formats/csv/reading.h"
#include "formats/csv/table.h"
#include "base/json.h"
#include "base/result.h"
#include "base/output_budget.h"

namespace brevora::csv {

// Column names that only grow, with prefix sums of their lengths, so the size of a row's
// name-value text and of a chunk's header_row is known in constant time per row.
class ColumnNames {
public:
    explicit ColumnNames(std::vector<std::string> names);
    // Extends to `width` names with "Column {k}" (normalize_headers); never shortens.
    void extend_to(size_t width);
    const std::vector<std::string>& names() const { return names_; }
    size_t size() const { return names_.size(); }
    // What a chunk's header_row costs the output budget: the names' bytes and a fixed cost per name.
    size_t header_row_cost() const;
    // Bytes of the keys of columns [from, to): the name, or "Column {i+1}" for a blank name.
    size_t key_bytes(size_t from, size_t to) const { return key_sum_[to] - key_sum_[from]; }
    const std::string& key(size_t i) const { return keys_[i]; }
    // What stands before each column's value in name-value text, "{key}: " after " | " from the
    // second column on: the leads one after the other, and where each starts (size() + 1
    // offsets), so a writer of many rows walks them without a bounds check per cell.
    const char* leads() const { return leads_.data(); }
    const size_t* lead_offsets() const { return lead_off_.data(); }
    // A chunk's header_row: the names.
    MetaValue header_row() const;

private:
    void add_sums(const std::string& name, size_t index);
    std::vector<std::string> names_;
    std::vector<std::string> keys_;  // the key each column shows in name-value text
    std::vector<size_t> name_sum_{0};
    std::vector<size_t> key_sum_{0};
    std::string leads_;  // every column's lead, one after the other
    std::vector<size_t> lead_off_{0};
};

// Metadata built key by key in order, each key new: room for all keys up front and no lookups.
class MetaBuilder {
public:
    explicit MetaBuilder(size_t keys) : meta_(Meta::object(keys)) {}
    MetaBuilder& add(MetaKey key, MetaValue value) {
        meta_.add(key, std::move(value));
        return *this;
    }
    Meta take() { return std::move(meta_); }

private:
    Meta meta_;
};

// The first and the last sizeof(Word) of n bytes (n at least that, at most twice that), which
// between them cover all n.
template <typename Word>
inline void copy_ends(char* w, const char* s, size_t n) {
    Word a, b;
    std::memcpy(&a, s, sizeof a);
    std::memcpy(&b, s + n - sizeof b, sizeof b);
    std::memcpy(w, &a, sizeof a);
    std::memcpy(w + n - sizeof b, &b, sizeof b);
}

// Copies n bytes to w and returns w + n. Cells and keys are mostly a few bytes long, for which a
// library call costs more than the copy: up to 16 bytes move as two words (or bytes) that may
// overlap, never reading or writing outside the n bytes.
inline char* copy_piece(char* w, const char* s, size_t n) {
    if (n > 16) {
        std::memcpy(w, s, n);
    } else if (n >= 8) {
        copy_ends<uint64_t>(w, s, n);
    } else if (n >= 4) {
        copy_ends<uint32_t>(w, s, n);
    } else if (n > 0) {
        w[0] = s[0];
        w[n / 2] = s[n / 2];
        w[n - 1] = s[n - 1];
    }
    return w + n;
}

// Saturating arithmetic for the size counts.
size_t sat_add(size_t a, size_t b);
size_t sat_mul(size_t a, size_t b);

// Bytes of the content build_row_group_chunk writes (names already extended to every row).
size_t row_group_bytes(std::span<const Row> rows, bool include_headers,
                       const ColumnNames& names);

// Each row as a line: with include_headers the name-value text of the current names (the same
// text as serialize_row_kv), else its cells joined by " | "; lines joined by LF.
std::string build_row_group_chunk(std::span<const Row> rows, bool include_headers,
                                  const ColumnNames& names);

// Widest row of the run.
size_t widest(std::span<const Row> rows);

// What the row and window builders hold while they read: the open table, its names, the output
// budget and the two texts every record's metadata repeats.
struct RowGroupTable {
    std::unique_ptr<TableReader> reader;
    ColumnNames names;
    OutputBudget budget;
    std::string encoding;   // the encoding name as asked for, lower-cased
    std::string delimiter;  // delimiter_text of the delimiter in use

    // The table of `data` as the options read it (delimiter, encoding, empty rows).
    static Result<RowGroupTable> open(ByteView data, const Options& options);
    // The content of one record of these rows: the names extended to them, the budget charged.
    Result<std::string> content(std::span<const Row> rows, bool include_headers);
};

}  // namespace brevora::csv
