/*
 * Opens the compound file and hands out the raw streams that the rest of the reader parses.
 * PptCfb::open wraps the bytes, and the stream methods then choose between two storage locations
 * for the main record stream, preferring the root one. A missing main stream is an error, while a
 * missing Current User or Pictures stream comes back as an absent value.
 */
#include "formats/ppt/records.h"

#include <fmt/format.h>

#include "codecs/little_endian.h"

namespace brevora::ppt {

namespace {

constexpr std::string_view ROOT_STREAM = "/PowerPoint Document";
constexpr std::string_view DUAL_STREAM = "/PP97_DUALSTORAGE/PowerPoint Document";
constexpr std::string_view ROOT_CURRENT_USER = "/Current User";
constexpr std::string_view DUAL_CURRENT_USER = "/PP97_DUALSTORAGE/Current User";
constexpr std::string_view MISSING = "Missing 'PowerPoint Document' stream \u2014 not a valid .ppt file";

}  // namespace

namespace records {

// The offset is compared first so that the subtraction cannot wrap when `off` lies past the end.
// With 10 bytes, offset 6 still reads and offset 7 gives no value.
std::optional<uint32_t> read_u32(std::string_view s, size_t off) {
    if (off > s.size() || s.size() - off < 4) return std::nullopt;
    return le::u32(s, off);
}

}  // namespace records

Result<PptCfb> PptCfb::open(std::string_view bytes) {
    auto cfb = ole2::CompoundFile::open(bytes);
    if (!cfb) return ChunkError::parse(fmt::format("Cannot open .ppt file (invalid CFB format): {}", cfb.error()));
    return PptCfb(std::move(*cfb));
}

bool PptCfb::uses_dual_storage() const { return !cfb_.is_stream(ROOT_STREAM) && cfb_.is_stream(DUAL_STREAM); }

Result<std::string> PptCfb::powerpoint_document_stream() {
    std::string_view path;
    if (cfb_.is_stream(ROOT_STREAM)) path = ROOT_STREAM;
    else if (cfb_.is_stream(DUAL_STREAM)) path = DUAL_STREAM;
    else if (cfb_.exists("/PP40"))
        return ChunkError::parse(
            "This is a PowerPoint 95 (or earlier) file, which is not supported. Convert it to .pptx first.");
    else return ChunkError::parse(std::string(MISSING));
    auto stream = cfb_.open_stream(path);
    if (!stream) return ChunkError::parse(std::string(MISSING));
    auto data = cfb_.read(*stream);
    if (!data) return ChunkError::parse(fmt::format("Failed to read PowerPoint Document stream: {}", data.error().message));
    return std::move(*data);
}

Result<std::pair<std::string, std::optional<std::string>>> PptCfb::document_and_current_user() {
    // Uses the same preference as powerpoint_document_stream, so both streams come from one
    // storage; a mix would pair the records with the other copy's Current User stream.
    const bool dual = uses_dual_storage();
    auto stream = powerpoint_document_stream();
    if (!stream) return std::move(stream.error());
    std::optional<std::string> current_user;
    if (auto cu = cfb_.read_stream(dual ? DUAL_CURRENT_USER : ROOT_CURRENT_USER)) current_user = std::move(*cu);
    return std::pair{std::move(*stream), std::move(current_user)};
}

Result<std::optional<std::string>> PptCfb::pictures_stream() {
    auto stream = cfb_.open_stream("/Pictures");
    // Absence is a success here, so a caller can tell a deck without this stream from one whose
    // stream fails to read.
    if (!stream) return std::optional<std::string>{};
    auto data = cfb_.read(*stream);
    if (!data) return ChunkError::parse(fmt::format("Failed to read Pictures stream: {}", data.error().message));
    return std::optional<std::string>{std::move(*data)};
}

Result<std::string> read_powerpoint_document_stream(std::string_view bytes) {
    auto cfb = PptCfb::open(bytes);
    if (!cfb) return std::move(cfb.error());
    return cfb->powerpoint_document_stream();
}

}  // namespace brevora::ppt
