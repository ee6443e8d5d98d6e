/*
 * Reads streams and properties out of a message's compound file and turns their raw values into
 * clean UTF-8 text, dates and addresses. Stream contents are fetched through read_stream_view,
 * which charges the shared budget first; string and binary properties reach it by way of
 * substg_path, and fixed-size ones through a PropertyIndex built once per storage. Failures
 * surface as absent values, so callers can fall through to another source.
 */
#include "formats/msg/props.h"

#include <fmt/format.h>

#include <algorithm>

#include "runtime/huge_pages.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "codecs/little_endian.h"
#include "text/prose_fold.h"

namespace brevora::msg::extract {

namespace {

using le::u16;
using le::u64;

// A byte-order mark's encoding and length.
std::optional<std::pair<encoding::Encoding, size_t>> bom_of(std::string_view b) {
    if (b.starts_with("\xEF\xBB\xBF")) return std::pair{encoding::UTF8, size_t{3}};
    if (b.starts_with("\xFF\xFE")) return std::pair{encoding::UTF16LE, size_t{2}};
    if (b.starts_with("\xFE\xFF")) return std::pair{encoding::UTF16BE, size_t{2}};
    return std::nullopt;
}

// Any code page not listed, 0 included, is read as windows-1252, which is also the fallback if a
// label is unknown to the encoding library.
encoding::Encoding code_page_encoding(int32_t code_page) {
    const char* label = "windows-1252";
    switch (code_page) {
        case 932: label = "shift_jis"; break;
        case 936:
        case 54936: label = "gbk"; break;
        case 950: label = "big5"; break;
        case 1251: label = "windows-1251"; break;
        case 65001: label = "utf-8"; break;
        default: break;
    }
    return encoding::for_label(label).value_or(encoding::WINDOWS_1252);
}

// Trailing U+0000 removed, then white space trimmed; absent when nothing is left.
std::optional<std::string> cleaned(std::string text) {
    // The U+0000 run goes first, so that white space standing before a terminator is at the end
    // when the trim runs.
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '\0') --end;
    text.resize(end);
    text::prose::trim_in_place(text);  // a body is megabytes at times: no copy of it
    if (text.empty()) return std::nullopt;
    return text;
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

// The result may point into storage or into the file itself, so it is valid only while both live
// and storage is left unchanged.
std::optional<std::string_view> read_stream_view(MsgFile& f, std::string_view path, std::string& storage) {
    auto ref = f.cf.open_stream(path);
    if (!ref) return std::nullopt;
    // Debited before reading: a stream the budget cannot pay for is not copied at all.
    if (!f.budget.debit(ref->size)) return std::nullopt;
    auto data = f.cf.view(*ref, storage);
    if (!data) return std::nullopt;
    return *data;
}

std::optional<std::string> read_stream(MsgFile& f, std::string_view path) {
    std::string storage;
    auto data = read_stream_view(f, path, storage);
    if (!data) return std::nullopt;
    // When the bytes were assembled in storage, that string is handed over as it is; only a view
    // into the file has to be copied.
    if (data->data() == storage.data()) return storage;
    std::string out;
    runtime::reserve_huge(out, data->size());
    out.append(*data);
    return out;
}

PropertyIndex PropertyIndex::read(MsgFile& f, std::string_view prefix, size_t header_bytes) {
    PropertyIndex idx;
    auto data = read_stream(f, std::string(prefix) + "/__properties_version1.0");
    if (!data) return idx;
    // Set as soon as the stream is read, even if it holds no entries, so present() tells an empty
    // stream from a missing one.
    idx.present_ = true;
    const std::string_view d = *data;
    // Guards the unsigned subtraction below, which would wrap for a stream shorter than its
    // header. With a 32-byte header, 70 bytes leave 38, hence two entries and 6 ignored bytes.
    if (d.size() > header_bytes) {
        const size_t count = (d.size() - header_bytes) / 16;
        idx.entries_.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            const size_t at = header_bytes + 16 * k;
            // An entry has its type in bytes 0 and 1, its identifier in 2 and 3 and its value in 8
            // to 15; bytes 4 to 7 are not kept.
            idx.entries_.push_back({u16(d, at + 2), FixedProp{u16(d, at), u64(d, at + 8)}});
        }
        // Stable, so the first entry of an identifier stays first among its equals.
        std::stable_sort(idx.entries_.begin(), idx.entries_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return idx;
}

std::optional<FixedProp> PropertyIndex::find(uint16_t id) const {
    // lower_bound lands on the first of equal identifiers, which the stable sort kept in stream
    // order; this is what makes the first entry win.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                               [](const auto& e, uint16_t v) { return e.first < v; });
    if (it == entries_.end() || it->first != id) return std::nullopt;
    return it->second;
}

std::optional<uint32_t> PropertyIndex::u32(uint16_t id) const {
    auto p = find(id);
    if (!p) return std::nullopt;
    // The stored type is not checked, so the caller must know that the property fits in 32 bits.
    return static_cast<uint32_t>(p->value);
}

std::string substg_path(std::string_view prefix, uint16_t id, std::string_view type) {
    // Prefix "/__nameid_version1.0", identifier 2 and type "0102" give
    // "/__nameid_version1.0/__substg1.0_00020102".
    return fmt::format("{}/__substg1.0_{:04X}{}", prefix, id, type);
}

std::string decode_code_page(std::string_view bytes, int32_t code_page, bool strict_utf8) {
    // Must come before the mark test, which would strip the mark from text that is to stay
    // unchanged.
    if (strict_utf8 && code_page == 65001 && encoding::is_valid_utf8(bytes)) return std::string(bytes);
    if (auto bom = bom_of(bytes)) return encoding::decode(bytes.substr(bom->second), bom->first);
    encoding::Encoding enc = code_page_encoding(code_page);
    if (strict_utf8 && enc == encoding::UTF8) enc = encoding::WINDOWS_1252;  // invalid UTF-8 under 65001
    return encoding::decode(bytes, enc);
}

std::optional<std::string> read_string(MsgFile& f, std::string_view prefix, uint16_t id, int32_t code_page) {
    // A body is megabytes at times, in one piece in the file: decoded from there, not from a copy.
    std::string storage;
    if (auto wide = read_stream_view(f, substg_path(prefix, id, "001F"), storage)) {
        std::string_view b = *wide;
        std::string text;
        if (auto bom = bom_of(b)) text = encoding::decode(b.substr(bom->second), bom->first);
        else text = encoding::decode_utf16(b, false);
        // A wide form that is blank after cleaning does not end the search: the 8-bit form is
        // tried next, reusing storage once the wide view is finished with.
        if (auto v = cleaned(std::move(text))) return v;
    }
    auto narrow = read_stream_view(f, substg_path(prefix, id, "001E"), storage);
    if (!narrow) return std::nullopt;
    return cleaned(decode_code_page(*narrow, code_page, true));
}

std::optional<std::string> read_binary(MsgFile& f, std::string_view prefix, uint16_t id) {
    return read_stream(f, substg_path(prefix, id, "0102"));
}

std::vector<std::string> child_storages(MsgFile& f, std::string_view prefix) {
    std::vector<std::string> out;
    auto entries = f.cf.list("/");
    if (!entries) return out;
    // The prefix is compared with exact case, and streams of a matching name are skipped.
    for (auto& e : *entries)
        if (e.is_storage && std::string_view(e.name).starts_with(prefix)) out.push_back(std::move(e.name));
    return out;
}

std::optional<std::string> usable_email(std::optional<std::string_view> type, std::optional<std::string_view> address) {
    if (!address) return std::nullopt;
    const std::string_view a = unicode::trim(*address);
    if (a.empty()) return std::nullopt;
    // A type that is given but blank counts as not SMTP; only an absent type is let through.
    if (type && upper_ascii(unicode::trim(*type)) != "SMTP") return std::nullopt;
    // The upper-case copy serves the comparisons alone; the address is returned in its own case.
    const std::string up = upper_ascii(a);
    if (up.starts_with("/O=") || up.find("/CN=RECIPIENTS/") != std::string::npos || up.starts_with("EX:"))
        return std::nullopt;
    return std::string(a);
}

std::optional<std::string> filetime_to_iso(uint64_t filetime) {
    constexpr uint64_t UNIX_EPOCH = 116444736000000000ULL;
    // Also keeps the subtraction below from wrapping and the day count from being negative, so the
    // plain divisions that follow need no rounding correction.
    if (filetime < UNIX_EPOCH) return std::nullopt;
    const uint64_t secs = filetime / 10000000ULL - 11644473600ULL;
    // Days to civil date (proleptic Gregorian), in 64-bit arithmetic: the largest FILETIME is
    // about 58,000 years out, far inside the range.
    const int64_t days = static_cast<int64_t>(secs / 86400);
    const uint64_t rest = secs % 86400;
    // Counts days from 1 March of year 0 in eras of 400 years (146097 days). Years starting in
    // March put the leap day last, so month lengths follow one formula. For 1970-01-01, days is 0
    // and z 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1, month 1.
    const int64_t z = days + 719468;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added 1: 369 + 1600 +
    // 1 = 1970.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", year, month, day, rest / 3600, rest / 60 % 60,
                       rest % 60);
}

std::optional<std::string> display_with_address(std::optional<std::string> name, std::optional<std::string> address) {
    if (name && address) {
        if (*name == *address) return name;
        return fmt::format("{} <{}>", *name, *address);
    }
    if (name) return name;
    // With neither part present this returns the absent address.
    return address;
}

}  // namespace brevora::msg::extract
