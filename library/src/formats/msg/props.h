// Access to the MAPI properties of an Outlook message's compound file: whole streams, the fixed
// properties of one storage's property stream, string properties in their UTF-16 and 8-bit forms,
// the root's recipient and attachment storages, and the small value rules (dates, addresses)
// applied to what is read. Nothing here fails: whatever is missing, unreadable or empty is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codecs/ole2/ole2.h"
#include "codecs/zip_archive.h"

namespace brevora::msg::extract {

// Header bytes before the first entry of a property stream.
inline constexpr size_t ROOT_HEADER_BYTES = 32;
inline constexpr size_t EMBEDDED_HEADER_BYTES = 24;
inline constexpr size_t CHILD_HEADER_BYTES = 8;

// The compound file of one call and the budget its stream reads (and decompressed RTF) draw on.
struct MsgFile {
    ole2::CompoundFile& cf;
    zip::DecompressionBudget& budget;
};

// The stream's whole contents; absent when it cannot be opened or read, or the budget is spent.
std::optional<std::string> read_stream(MsgFile& f, std::string_view path);
// The same, as a view into the file where the stream lies in one piece there, else into `storage`.
std::optional<std::string_view> read_stream_view(MsgFile& f, std::string_view path, std::string& storage);

struct FixedProp {
    uint16_t type = 0;
    uint64_t value = 0;
};

// One storage's property stream, read once and indexed: the first entry of each identifier wins,
// and a trailing partial entry is ignored. A missing stream gives an empty index.
class PropertyIndex {
public:
    static PropertyIndex read(MsgFile& f, std::string_view prefix, size_t header_bytes);
    std::optional<FixedProp> find(uint16_t id) const;
    // The low 32 bits of the value.
    std::optional<uint32_t> u32(uint16_t id) const;
    bool present() const { return present_; }

private:
    std::vector<std::pair<uint16_t, FixedProp>> entries_;  // sorted by identifier
    bool present_ = false;
};

// "{prefix}/__substg1.0_{ID:04X}{type}".
std::string substg_path(std::string_view prefix, uint16_t id, std::string_view type);

// The 001F form (byte-order mark honoured, else UTF-16LE), else the 001E form decoded by the code
// page; trailing U+0000 removed and white space trimmed; absent when nothing is left.
std::optional<std::string> read_string(MsgFile& f, std::string_view prefix, uint16_t id, int32_t code_page);
// The binary (0102) property's bytes.
std::optional<std::string> read_binary(MsgFile& f, std::string_view prefix, uint16_t id);

// Bytes of an 8-bit string or HTML body in the code page: a leading byte-order mark chooses
// UTF-8 or UTF-16 instead and is dropped; malformed input becomes U+FFFD. With `strict_utf8`,
// valid UTF-8 under code page 65001 is taken unchanged (its mark kept) and invalid UTF-8 falls back
// to windows-1252.
std::string decode_code_page(std::string_view bytes, int32_t code_page, bool strict_utf8);

// The names of the root's storages that begin with the prefix, in listing order.
std::vector<std::string> child_storages(MsgFile& f, std::string_view prefix);

// The trimmed address when it is usable: an SMTP address type (or none given), and not an
// Exchange directory address.
std::optional<std::string> usable_email(std::optional<std::string_view> type, std::optional<std::string_view> address);

// "YYYY-MM-DD hh:mm:ss" (UTC) of a FILETIME at or after 1970; absent before.
std::optional<std::string> filetime_to_iso(uint64_t filetime);

// "{name} <{address}>", or whichever of the two is present (the name alone when they are equal).
std::optional<std::string> display_with_address(std::optional<std::string> name, std::optional<std::string> address);

}  // namespace brevora::msg::extract
