/*
 * Turns a table's raw bytes into UTF-8 text and holds the small steps applied to its lines and
 * rows. decode_bytes finds the encoding by name, lets a byte order mark overrule it and decodes
 * strictly; only "auto" falls back to the general decoder where a named encoding fails.
 * choose_delimiter then works on decoded text, counting the candidates in the first line that
 * holds data. The row helpers test a row for content and write it as name and value pairs.
 */
#include "formats/csv/reading.h"

#include <array>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/file_io.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::csv {

namespace {

constexpr std::string_view BOM_UTF8 = "\xEF\xBB\xBF";
constexpr std::string_view BOM_UTF16_LE = "\xFF\xFE";
constexpr std::string_view BOM_UTF16_BE = "\xFE\xFF";

bool starts_with(ByteView d, std::string_view p) { return d.size() >= p.size() && d.substr(0, p.size()) == p; }

struct EncodingName {
    std::string_view name;
    std::string_view base_label;  // looked up in the WHATWG label table
    bool strips_utf8_mark;
};
constexpr std::array<EncodingName, 5> ENCODINGS = {{
    {"auto", "utf-8", true},
    {"utf-8", "utf-8", false},
    {"utf-8-bom", "utf-8", true},
    {"latin-1", "iso-8859-1", false},
    {"windows-1252", "windows-1252", false},
}};

// UTF-16 without replacement: an odd byte at the end or an unpaired surrogate fails.
std::optional<std::string> decode_utf16_strict(ByteView d, bool big_endian) {
    if (d.size() % 2 != 0) return std::nullopt;
    const auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(d[i]), b = static_cast<unsigned char>(d[i + 1]);
        // Bytes 41 00 make 0x0041 in little-endian order and 0x4100 in big-endian order.
        return static_cast<unsigned>(big_endian ? (a << 8 | b) : (b << 8 | a));
    };
    for (size_t i = 0; i < d.size(); i += 2) {
        const unsigned u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // i + 4 is the end of the surrogate pair, so this keeps the read of the second unit
            // inside the data.
            if (i + 4 > d.size()) return std::nullopt;
            const unsigned lo = unit(i + 2);
            if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
            // Steps over the low half together with the loop's own step; otherwise the next pass
            // would take it for an unpaired one and fail.
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return encoding::decode_utf16(d, big_endian);
}

bool is_ascii(ByteView d) {
    for (char c : d)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// A mark at the front wins over the name: bytes that begin FF FE are read as UTF-16 even under
// "latin-1". Valid UTF-8, and ASCII under a single-byte name, is borrowed from data without
// conversion, so data has to outlive such a result.
Result<DecodedText> decode_bytes(ByteView data, std::string_view encoding_name) {
    const std::string name = ascii_lower(encoding_name);
    const EncodingName* entry = nullptr;
    for (const auto& e : ENCODINGS)
        if (e.name == name) entry = &e;
    // The name is matched whole after lower-casing: "UTF-8" is found, "utf8" is an error.
    if (entry == nullptr) return ChunkError::parse(fmt::format("Unsupported encoding: {}", name));
    const bool is_auto = entry->name == "auto";

    ByteView rest = data;
    if (entry->strips_utf8_mark && starts_with(rest, BOM_UTF8)) rest.remove_prefix(3);
    enum class Kind { Utf8, Utf16Le, Utf16Be, SingleByte } kind;
    bool marked = true;
    if (starts_with(rest, BOM_UTF8)) {
        kind = Kind::Utf8;
        rest.remove_prefix(3);
    } else if (starts_with(rest, BOM_UTF16_LE)) {
        kind = Kind::Utf16Le;
        rest.remove_prefix(2);
    } else if (starts_with(rest, BOM_UTF16_BE)) {
        kind = Kind::Utf16Be;
        rest.remove_prefix(2);
    } else {
        // The UTF-8 mark may already have been removed above for this entry; the shorter rest
        // shows it, and the text then still counts as marked.
        marked = rest.size() != data.size();
        const auto base = encoding::for_label(entry->base_label);
        kind = base && *base == encoding::UTF8 ? Kind::Utf8 : Kind::SingleByte;
    }

    // Mark-less UTF-16 of ASCII text is valid UTF-8 byte for byte, and UTF-32's mark begins like
    // UTF-16's; either would come out as cells full of NULs, so "auto" lets the general decoder
    // take them first.
    if (is_auto && (encoding::looks_like_utf32(data) || (!marked && encoding::looks_like_utf16(data))))
        return DecodedText::owned(encoding::decode_text(data));

    std::optional<DecodedText> out;
    switch (kind) {
        case Kind::Utf8:
            if (encoding::is_valid_utf8(rest)) out = DecodedText::borrowed(rest);
            break;
        case Kind::Utf16Le:
        case Kind::Utf16Be:
            if (auto s = decode_utf16_strict(rest, kind == Kind::Utf16Be)) out = DecodedText::owned(std::move(*s));
            break;
        // Both "latin-1" and "windows-1252" come here and decode alike, since the WHATWG table
        // maps the label iso-8859-1 to windows-1252: byte 0x80 becomes the euro sign under either
        // name.
        case Kind::SingleByte:
            // windows-1252 maps every byte; ASCII needs no conversion.
            if (is_ascii(rest)) out = DecodedText::borrowed(rest);
            else out = DecodedText::owned(encoding::decode(rest, encoding::WINDOWS_1252));
            break;
    }
    if (out) return std::move(*out);
    // The strict decoding failed, so "auto" starts again from all of data, any mark included.
    if (is_auto) return DecodedText::owned(encoding::decode_text(data));
    return ChunkError::parse(fmt::format("Failed to decode CSV bytes as {} without replacement", name));
}

// Skips lines that are blank or whose first visible character is '#'. The line comes back
// untrimmed, as a view into text: "# note\n a;b\n" gives " a;b", and a '\r' before the line feed
// stays.
std::optional<std::string_view> first_data_line(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        std::string_view t = unicode::trim(line);
        if (!t.empty() && t.front() != '#') return line;
        if (lf == std::string_view::npos) break;
        pos = lf + 1;
    }
    return std::nullopt;
}

// The line is copied because the decoded text it points into may be owned here and ends with this
// call.
Result<std::optional<std::string>> first_data_line_of(ByteView data, std::string_view encoding_name) {
    auto decoded = decode_bytes(data, encoding_name);
    if (!decoded) return std::move(decoded).error();
    auto line = first_data_line(decoded->text());
    if (!line) return std::optional<std::string>();
    return std::optional<std::string>(std::string(*line));
}

// Delimiters inside quotes do not count: in "a,b";c;d with the first field quoted, the comma is
// passed over and the two semicolons win.
char detect_delimiter(std::string_view line) {
    constexpr std::array<char, 4> CANDIDATES = {',', '\t', ';', '|'};
    std::array<size_t, 4> counts{};
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') ++i;  // a pair leaves the state alone
            else quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        for (size_t k = 0; k < CANDIDATES.size(); ++k)
            if (c == CANDIDATES[k]) ++counts[k];
    }
    size_t best = 0;
    // Only a strictly higher count replaces the best, so a tie goes to the earlier candidate:
    // a,b;c gives the comma.
    for (size_t k = 1; k < CANDIDATES.size(); ++k)
        if (counts[k] > counts[best]) best = k;
    return counts[best] == 0 ? ',' : CANDIDATES[best];
}

uint8_t choose_delimiter(std::optional<uint8_t> given, std::string_view text) {
    if (given) return *given;
    auto line = first_data_line(text);
    return line ? static_cast<uint8_t>(detect_delimiter(*line)) : static_cast<uint8_t>(',');
}

// The store is emptied before it takes the reader's copies, so those of the row held before do not
// pile up in it.
void Row::assign(csv_reader::Reader& reader) {
    reader.hand_cells_to(cells);
    store.clear();
    reader.hand_copies_to(store);
}

bool has_content(const std::vector<std::string_view>& cells) {
    for (auto c : cells) {
        // A cell that opens with a visible ASCII character (no white space) is not blank: most
        // rows are settled by their first byte, without the full test.
        if (!c.empty() && static_cast<unsigned char>(c[0]) - 0x21u < 0x5Eu) return true;
        // Left for empty cells and for those that open with a space, a control character or a
        // non-ASCII byte.
        if (!unicode::is_blank(c)) return true;
    }
    return false;
}

// The longer of the two lists sets the length. Names "id" and "" with cells 7, x and y give "id: 7
// | Column 2: x | Column 3: y"; a name without a cell keeps its label with nothing after it.
std::string serialize_row_kv(const std::vector<std::string>& names, const std::vector<std::string_view>& row) {
    std::string out;
    const size_t n = std::max(names.size(), row.size());
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += " | ";
        if (i < names.size() && !unicode::is_blank(names[i])) out += names[i];
        else fmt::format_to(std::back_inserter(out), "Column {}", i + 1);
        out += ": ";
        if (i < row.size()) out += row[i];
    }
    return out;
}

// The byte is taken as a code point, so one from 0x80 up becomes two bytes of UTF-8 and the
// metadata text stays valid.
std::string delimiter_text(uint8_t delimiter) {
    std::string s;
    unicode::append_utf8(s, delimiter);
    return s;
}

}  // namespace brevora::csv
