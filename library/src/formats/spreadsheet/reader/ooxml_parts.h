// What the three parts of the OOXML workbook reader share: the workbook itself (ooxml.cpp opens
// it, ooxml_strings.cpp loads its styles and shared strings, ooxml_sheet.cpp reads its sheets), the
// budget helpers and the byte-level readers of the commonest element shapes.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "base/core_limits.h"
#include "base/output_budget.h"
#include "codecs/byte_scan.h"
#include "codecs/encoding/encoding.h"
#include "codecs/encoding/entities.h"
#include "formats/spreadsheet/reader/cell_ref.h"
#include "formats/spreadsheet/reader/markup_scanner.h"
#include "formats/spreadsheet/reader/number_format.h"
#include "codecs/opc/rels.h"
#include "formats/spreadsheet/reader/workbook.h"
#include "formats/spreadsheet/reader/xml_text.h"
#include "codecs/xml_reader.h"

namespace brevora::spreadsheet::reader::ooxml {

using opc::SheetRef;

// Details quote the part's bytes (a cell reference, a value): they leave as valid UTF-8.
ChunkError fail(std::string detail);

std::string decoded(std::string_view raw);

// The text a workbook's reader may hold for one table (the shared strings, or one sheet's own
// cells): what the call's output budget allows for a package of this size. A cell inflating to a
// gigabyte from a few megabytes fails as it is read, not after it was copied twice.
OutputBudget text_budget(const Package& package);

ChunkError over_budget(const std::string& part, const OutputBudget& budget);

// A part handed to xml::Reader, which holds a text run whole in a buffer it doubles: it fails
// once that buffer would pass half the budget, the other half left for the run's copy as a cell's
// text. A run of a few bytes per cell is the rule.
class TokenCap final : public xml::Source {
public:
    TokenCap(xml::Source& in, const OutputBudget& budget) : in_(in), cap_(budget.limit() / 2) {}
    // The reader whose held bytes are counted (it is made after its source).
    void watch(const xml::Reader& reader) { reader_ = &reader; }
    bool tripped() const { return tripped_; }

    Expected<size_t, std::string> read(char* out, size_t size) override {
        // The reader asks for the room left in its buffer after what it holds from `position()`.
        if (reader_ && taken_ - reader_->position() + size > cap_) {
            tripped_ = true;
            return std::string("text run too long");
        }
        auto got = in_.read(out, size);
        if (got) taken_ += *got;
        return got;
    }

private:
    xml::Source& in_;
    const uint64_t cap_;
    const xml::Reader* reader_ = nullptr;
    uint64_t taken_ = 0;
    bool tripped_ = false;
};

// `s` when it is one to `Max` ASCII digits and nothing else: too few to overflow `T`, or to round
// as a double, so they are read at once without the library's checks.
template <size_t Max, class T>
bool plain_digits(std::string_view s, T& out) {
    if (s.empty() || s.size() > Max) return false;
    T n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = static_cast<T>(n * 10 + static_cast<T>(c - '0'));
    }
    out = n;
    return true;
}

inline bool parse_u32(std::string_view s, uint32_t& out) {
    if (plain_digits<9>(s, out)) return true;  // style and string indexes
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

inline bool parse_double(std::string_view s, double& out) {
    // A whole number, the commonest value, is exact as a double.
    if (uint64_t whole = 0; plain_digits<15>(s, whole)) {
        out = static_cast<double>(whole);
        return true;
    }
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

using SheetEntry = SheetRef;

class OoxmlWorkbook final : public ZipWorkbook {
public:
    Kind kind() const override { return Kind::Xlsx; }


    void list_sheets() {
        for (const SheetEntry& s : sheets) names_.push_back(s.name);
    }

private:
    std::optional<ChunkError> load_shared() override;
    Result<CellGrid> read_sheet(const std::string& part) override;
    // What the decompression budget had left, for a part about to be read.
    uint64_t room() const {
        const zip::DecompressionBudget& budget = package->budget_ref();
        return budget.limit() - std::min(budget.limit(), budget.used());
    }
    ChunkError too_much_text(const std::string& part, uint64_t room);

    std::vector<DateShown> date_styles_;  // per cellXfs index
};

// `q` advanced past `lit` when the bytes before `e` start with it.
template <size_t N>
inline bool take(const char*& q, const char* e, const char (&lit)[N]) {
    constexpr size_t n = N - 1;
    if (static_cast<size_t>(e - q) < n || !is_name(std::string_view(q, n), lit)) return false;
    q += n;
    return true;
}

// The first `c` from `q` on before `e`, or null. Cell values, attribute values and most strings
// are a few bytes: sixteen are looked at in one step where the bytes in hand have them.
inline const char* byte_at(const char* q, const char* e, char c) { return find_byte_near(q, e, c); }

// The text from `q` to the next '<' (none of it a reference); false when the bytes before `e`
// do not hold it.
inline bool plain_text(const char*& q, const char* e, std::string_view& out) {
    const char* t = q;
    const char* stop = find_any(t, e, '<', '&', '<', '&');
    if (!stop || *stop != '<') return false;
    out = std::string_view(t, static_cast<size_t>(stop - t));
    q = stop;
    return true;
}

// Whether `s` is ASCII without a '_': valid UTF-8 that holds no "_xHHHH_" escape (the common
// string, told at once without a library call).
inline bool ascii_without_escapes(std::string_view s) {
    constexpr uint64_t ONES = 0x0101010101010101ULL, HIGHS = 0x8080808080808080ULL;
    const char* p = s.data();
    const char* const e = p + s.size();
    for (; e - p >= 8; p += 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t x = w ^ (ONES * '_');  // a zero byte where w has '_'
        if ((w | ((x - ONES) & ~x)) & HIGHS) return false;
    }
    for (; p < e; ++p)
        if (*p == '_' || static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// A string element of either table (<si> of the shared strings, <is> of a cell's inline string):
// its <t> runs joined, those inside a phonetic run (<rPh>) skipped. Both walkers follow its runs
// with this, told each element opened or closed inside the string.
class StringRuns {
public:
    // A non-empty element opened at `depth`; `in_string`: inside the string element.
    void open(std::string_view local, size_t depth, bool in_string) {
        if (is_name(local, "rPh")) {
            if (!ph_depth_) ph_depth_ = depth;
        } else if (in_string && !ph_depth_ && is_name(local, "t")) {
            t_depth_ = depth;
        }
    }
    // The element opened at `depth` closed.
    void close(std::string_view local, size_t depth) {
        if (t_depth_ == depth && is_name(local, "t")) t_depth_ = 0;
        else if (ph_depth_ == depth && is_name(local, "rPh")) ph_depth_ = 0;
    }
    // Whether text read now belongs to the string.
    bool in_run() const { return t_depth_ != 0; }
    bool in_phonetic() const { return ph_depth_ != 0; }
    void reset() { t_depth_ = ph_depth_ = 0; }

private:
    size_t t_depth_ = 0, ph_depth_ = 0;  // depth of the open <t>, <rPh>
};

// The same string read whole in its commonest shape, from `q` just past the string element's start
// tag: one run <t>text</t> (also with xml:space="preserve" on the <t>), text without references,
// then `after` (the string element's end and what closes with it). False for any other shape or
// one cut at `e`; the events then read it with StringRuns.
template <size_t N>
inline bool plain_run(const char*& q, const char* e, const char (&after)[N], std::string_view& text) {
    return (take(q, e, "<t>") || take(q, e, "<t xml:space=\"preserve\">")) && plain_text(q, e, text) &&
           take(q, e, "</t>") && take(q, e, after);
}

}  // namespace brevora::spreadsheet::reader::ooxml
