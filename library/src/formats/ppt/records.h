// PowerPoint 97-2003 container and record stream: the compound file, the choice of the record
// stream, and the one record-header reader every walker of the reader (text, persist, pictures)
// uses.
//
// A record is an 8-byte header (recVer and recInstance in one 16-bit word, recType, recLen) and a
// body. Headers are read only when all 8 bytes lie before the range's end, and a body is clamped
// to the enclosing range, so every child range stays inside its parent. Walkers advance to
// `body_end` and stop when it does not move forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "codecs/odraw/odraw.h"
#include "codecs/ole2/ole2.h"
#include "base/result.h"

namespace brevora::ppt {

// recType values (MS-PPT names).
namespace rt {
inline constexpr uint16_t DOCUMENT = 0x03E8;
inline constexpr uint16_t SLIDE = 0x03EE;
inline constexpr uint16_t SLIDE_ATOM = 0x03EF;
inline constexpr uint16_t NOTES = 0x03F0;
inline constexpr uint16_t NOTES_ATOM = 0x03F1;
inline constexpr uint16_t SLIDE_PERSIST_ATOM = 0x03F3;
inline constexpr uint16_t MAIN_MASTER = 0x03F8;
inline constexpr uint16_t TEXT_HEADER_ATOM = 0x0F9F;
inline constexpr uint16_t TEXT_CHARS_ATOM = 0x0FA0;
inline constexpr uint16_t TEXT_BYTES_ATOM = 0x0FA8;
inline constexpr uint16_t SLIDE_LIST_WITH_TEXT = 0x0FF0;
inline constexpr uint16_t USER_EDIT_ATOM = 0x0FF5;
inline constexpr uint16_t CURRENT_USER_ATOM = 0x0FF6;
inline constexpr uint16_t PERSIST_DIRECTORY_ATOM = 0x1772;
inline constexpr uint16_t CRYPT_SESSION_10_CONTAINER = 0x2F14;
}  // namespace rt

// The Office drawing record header: PowerPoint records share its layout and walking rule.
using RecordHeader = odraw::Header;

namespace records {

// Containers are entered down to this depth: records at it are examined, containers there are not
// entered.
using odraw::MAX_DEPTH;

// The header at `pos`, its body clamped to `end`; absent when pos + 8 > end. `end` must not exceed
// the stream's length.
inline std::optional<RecordHeader> parse_header(std::string_view stream, size_t pos, size_t end) {
    return odraw::header_at(stream, pos, end);
}

// The little-endian 32-bit word at `off`, when all four bytes lie inside `s`.
std::optional<uint32_t> read_u32(std::string_view s, size_t off);

// Calls `visit(header)` for each record of [start, end) in order, by the walking rule above.
using odraw::for_each;

}  // namespace records

// The compound file of one load, opened over a borrowed buffer. Its failures are Parse errors
// whose messages are the reader's texts.
class PptCfb {
public:
    // "Cannot open .ppt file (invalid CFB format): {}" when the bytes are no compound file.
    static Result<PptCfb> open(std::string_view bytes);

    // "/PowerPoint Document", else the dual-storage copy; failure texts for PowerPoint 95 files,
    // a missing stream and a failed read.
    Result<std::string> powerpoint_document_stream();
    // The record stream with the Current User stream that belongs to it (absent when that cannot
    // be opened or read).
    Result<std::pair<std::string, std::optional<std::string>>> document_and_current_user();
    // "/Pictures" at the root: absent when it cannot be opened; "Failed to read Pictures stream: {}".
    Result<std::optional<std::string>> pictures_stream();

private:
    explicit PptCfb(ole2::CompoundFile cfb) : cfb_(std::move(cfb)) {}
    bool uses_dual_storage() const;
    ole2::CompoundFile cfb_;
};

// PptCfb::open, then powerpoint_document_stream.
Result<std::string> read_powerpoint_document_stream(std::string_view bytes);

}  // namespace brevora::ppt
