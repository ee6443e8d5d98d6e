/*
 * Reads a chart part's cached series into a table in one pass over its XML events. ChartReader's
 * start and end track which series, section and point the parser is in, and each closing "v" files
 * its text as a series name, a category label or a value. build_rows then joins them by point
 * index, which is why nothing is laid out until the events run out. Values pass through value_text
 * on the way in, so the table holds display text. A reader object holds the state of one chart and
 * is used for one run.
 */
#include "formats/pptx/chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "codecs/encoding/entities.h"
#include "base/file_io.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"

namespace brevora::pptx::chart {

namespace {

// ASCII digits with at most one leading "+", below 2^64; anything else is index 0.
uint64_t point_index(const xml::Attributes& attributes) {
    auto raw = xml::attribute_value(attributes, "idx");
    if (!raw) return 0;
    std::string decoded = encoding::decode_attr_value(*raw);
    std::string_view d = unicode::trim(decoded);
    // Only one plus is taken off, and from_chars accepts no sign for an unsigned number, so "+5"
    // gives 5 while "++5" and "-1" give 0.
    if (!d.empty() && d.front() == '+') d.remove_prefix(1);
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), n);
    if (d.empty() || ec != std::errc() || end != d.data() + d.size()) return 0;
    return n;
}

// Whether an out-of-range decimal is too large (true) or too small (false) for a double.
bool overflows(std::string_view s) {
    // Expects text that from_chars has consumed whole, so the characters after the exponent sign
    // are digits. The result rests on the power of ten of the leading digit plus the written
    // exponent.
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    int64_t magnitude = 0;
    bool seen_nonzero = false, in_fraction = false;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            in_fraction = true;
            continue;
        }
        if (!seen_nonzero && s[i] != '0') {
            seen_nonzero = true;
            magnitude = in_fraction ? -1 : 0;
        } else if (seen_nonzero && !in_fraction) {
            ++magnitude;
        } else if (!seen_nonzero && in_fraction) {
            --magnitude;
        }
    }
    int64_t exponent = 0;
    if (i < s.size()) {
        std::string_view e = s.substr(i + 1);
        const bool negative = !e.empty() && e.front() == '-';
        if (!e.empty() && (e.front() == '-' || e.front() == '+')) e.remove_prefix(1);
        // Capped at 2^40 in each round, so an exponent of any length cannot overflow the 64-bit
        // sum while its sign still decides the result.
        for (char c : e) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), int64_t{1} << 40);
        if (negative) exponent = -exponent;
    }
    // "1234e400" gives 3 + 400, too large; "1e-400" gives 0 - 400, too small.
    return magnitude + exponent > 0;
}

std::string fixed6(double v) {
    // The longest finite double takes 317 characters here: a sign, 309 digits, the point and six
    // decimals.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    // "12.500000" becomes "12.5" and "100.000000" becomes "100": the point stops the stripping
    // before it reaches the integer's own zeros.
    std::string out = ec == std::errc() ? std::string(buf, end) : std::string("0");
    while (!out.empty() && out.back() == '0') out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    // The fallback "0" is itself stripped to nothing above and is restored here.
    if (out.empty() || out == "-") out = "0";
    return out;
}

// Where the next "v" text belongs; under None it is dropped.
enum class Section : uint8_t { None, Name, Categories, Values };

class ChartReader {
public:
    ChartReader() { series_.reserve(MAX_SERIES); }

    Rows run(ByteView bytes) {
        xml::Reader reader(bytes);
        xml::Event ev;
        while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
            switch (ev.kind) {
                case xml::EventKind::Start:
                case xml::EventKind::Empty: start(xml::local_name(ev.name), ev.attributes()); break;
                case xml::EventKind::End: end(xml::local_name(ev.name)); break;
                case xml::EventKind::Text:
                    // One value can arrive in several pieces: "A&amp;B" comes as text, reference,
                    // text. They are gathered in value_ and used only at the closing "v".
                    if (in_value_ && encoding::is_valid_utf8(ev.content)) value_.append(ev.content);
                    break;
                case xml::EventKind::Reference:
                    if (in_value_ && encoding::is_valid_utf8(ev.name)) value_.append(encoding::resolve_entity(ev.name));
                    break;
                default: break;
            }
        }
        return build_rows();
    }

private:
    void start(std::string_view name, const xml::Attributes& attributes) {
        if (name == "ser") {
            in_series_ = true;
            // Past MAX_SERIES this stays null, so the extra series' name and values are dropped
            // instead of landing in the series before it. Its categories are still read.
            current_ = nullptr;
            if (series_.size() < MAX_SERIES) current_ = &series_.emplace_back();
        } else if (in_series_ && (name == "tx" || name == "cat" || name == "val")) {
            section_ = name == "tx" ? Section::Name : name == "cat" ? Section::Categories : Section::Values;
        } else if (name == "pt") {
            index_ = point_index(attributes);
        } else if (name == "v") {
            value_.clear();
            in_value_ = true;
        }
    }

    void end(std::string_view name) {
        if (name == "tx" || name == "cat" || name == "val") {
            section_ = Section::None;
        } else if (name == "ser") {
            in_series_ = false;
        } else if (name == "v" && in_value_) {
            in_value_ = false;
            std::string_view text = unicode::trim(value_);
            if (text.empty()) return;
            switch (section_) {
                case Section::Name:
                    // The first non-empty name stays; later ones in the same series are ignored.
                    if (current_ && !current_->name) current_->name = std::string(text);
                    break;
                case Section::Categories:
                    // Series commonly repeat the same categories, so the first label for an index
                    // wins: three series with the same four labels give four rows. The size test
                    // comes first, so a full list records no further indexes.
                    if (categories_.size() < MAX_CATEGORIES && category_indexes_.insert(index_).second)
                        categories_.emplace_back(index_, std::string(text));
                    break;
                case Section::Values:
                    if (current_) {
                        // Repeated indexes are all kept here, and build_rows picks the first.
                        // points_ counts them too, and so raises the cap on numbered rows.
                        current_->values.emplace_back(index_, value_text(text));
                        ++points_;
                    }
                    break;
                case Section::None: break;
            }
        }
    }

    Rows build_rows() {
        bool any = false;
        uint64_t largest = 0;
        for (const Series& s : series_)
            for (const auto& [index, v] : s.values) {
                any = true;
                largest = std::max(largest, index);
            }
        // Names and labels alone make no table.
        if (!any) return {};
        if (!categories_.empty()) {
            // Labels were stored as they were met, and a later series may have added lower
            // indexes.
            std::stable_sort(categories_.begin(), categories_.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        } else {
            // Numbered rows, bounded by what the chart holds: one forged index cannot ask for
            // billions of rows.
            const uint64_t cap = std::max<uint64_t>(MAX_CATEGORIES, points_);
            // A largest index of 4 gives five rows, "1" to "5". Comparing before adding matters:
            // the highest 64-bit index plus one would wrap to 0.
            const uint64_t count = largest >= cap ? cap : largest + 1;
            for (uint64_t i = 0; i < count; ++i) categories_.emplace_back(i, std::to_string(i + 1));
        }
        Rows rows;
        std::vector<std::string> header{"Category"};
        // Counted over the whole chart first, so that even the first of several equal names gets
        // its number: "Sales" as series 1 and 3 becomes "Sales (1)" and "Sales (3)".
        std::unordered_map<std::string, size_t> name_uses;
        for (const Series& s : series_)
            if (s.name) ++name_uses[*s.name];
        for (size_t i = 0; i < series_.size(); ++i) {
            const Series& s = series_[i];
            if (!s.name) header.push_back("Series " + std::to_string(i + 1));
            else if (name_uses[*s.name] > 1) header.push_back(*s.name + " (" + std::to_string(i + 1) + ")");
            else header.push_back(*s.name);
        }
        rows.push_back(std::move(header));
        // Each series' first value per index, found once instead of per row.
        std::vector<std::unordered_map<uint64_t, const std::string*>> first(series_.size());
        // emplace leaves an existing key alone, which makes the first value win. The pointers
        // refer into series_, which must not change until the rows are built.
        for (size_t i = 0; i < series_.size(); ++i)
            for (const auto& [index, v] : series_[i].values) first[i].emplace(index, &v);
        for (const auto& [index, label] : categories_) {
            std::vector<std::string> row{label};
            for (size_t i = 0; i < series_.size(); ++i) {
                auto it = first[i].find(index);
                // A missing value becomes an empty cell, so every row is as wide as the header. A
                // value whose index has no category appears in no row.
                row.push_back(it == first[i].end() ? std::string() : *it->second);
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::vector<Series> series_;
    Series* current_ = nullptr;  // series_ never grows past MAX_SERIES, reserved below
    std::vector<std::pair<uint64_t, std::string>> categories_;
    std::unordered_set<uint64_t> category_indexes_;
    bool in_series_ = false;
    bool in_value_ = false;
    Section section_ = Section::None;
    uint64_t index_ = 0;
    uint64_t points_ = 0;
    std::string value_;
};

}  // namespace

std::vector<std::string> resolve_chart_parts(std::string_view rels_text, std::string_view slide_part,
                                             const std::vector<std::string>& ids) {
    return resolve_related_parts(rels_text, slide_part, ids, [](std::string_view entry) {
        // Compares the end of the type, so both the transitional and the strict relationship
        // namespaces match, whereas a longer type such as "chartUserShapes" does not.
        auto type = decoded_attribute(entry, "Type");
        return type && std::string_view(*type).ends_with("/chart");
    });
}

Rows parse_chart_xml(ByteView bytes) { return ChartReader().run(bytes); }

std::string value_text(std::string_view text) {
    std::string_view s = text;
    std::string_view digits = s;
    // from_chars rejects a leading plus, so one is removed. A second sign after it, as in "+-5",
    // means the text is no number and is kept.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || (digits.size() < s.size() && (digits.front() == '+' || digits.front() == '-')))
        return std::string(text);
    // from_chars would take "inf" and "nan" too; those stay as written.
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::string(text);
    double v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::general);
    // Signs may stand anywhere as far as the loop above can tell; this catches the rest. In
    // "2024-01-05" parsing stops after 2024, so the date stays as written.
    if (end != digits.data() + digits.size()) return std::string(text);
    if (ec == std::errc::result_out_of_range) {
        if (overflows(digits)) return std::string(text);
        // The same text fixed6 gives for a tiny number that a double can still hold, sign
        // included.
        return digits.front() == '-' ? "-0" : "0";
    }
    if (ec != std::errc() || !std::isfinite(v)) return std::string(text);
    // Rounds away binary noise and expands exponents: "0.30000000000000004" becomes "0.3" and
    // "1.5E3" becomes "1500".
    return fixed6(v);
}

}  // namespace brevora::pptx::chart
