/*
 * Turns a path or a byte buffer into slide paragraphs plus an optional slide count. The path
 * loader runs the byte loader on the file's content; the byte loader opens the container, takes
 * its streams, rejects encrypted decks, resolves the edit history and then extracts text. The path
 * check stands apart: neither loader calls it.
 */
#include "formats/ppt/structural.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/file_io.h"
#include "formats/ppt/persist.h"
#include "formats/ppt/records.h"
#include "formats/ppt/text_extractor.h"

namespace brevora::ppt::structural {

Status validate_ppt_path(std::string_view path) {
    if (path.size() < 4 || !ends_with_ci(path, ".ppt"))
        return ChunkError::invalid_argument(fmt::format("Expected .ppt file path, got: {}", path));
    struct stat st;
    const std::string p(path);
    // A path with an embedded NUL is refused before stat, which would see only the part in front
    // of it.
    const int err = p.find('\0') != std::string::npos ? EINVAL : ::stat(p.c_str(), &st) != 0 ? errno : 0;
    if (err != 0) return ChunkError::io(err, fmt::format("File not found: {}", path));
    return ok_status();
}

Result<LoadedDeck> load_ppt_paragraphs(std::string_view path) {
    return on_container_file(path, load_ppt_paragraphs_bytes, "Failed to read .ppt file");
}

Result<LoadedDeck> load_ppt_paragraphs_bytes(ByteView bytes) {
    auto cfb = PptCfb::open(bytes);
    if (!cfb) return std::move(cfb).error();
    auto streams = cfb->document_and_current_user();
    if (!streams) return std::move(streams).error();
    const std::string& stream = streams->first;
    std::optional<std::string_view> current_user;
    // This is a view into the string that `streams` owns, so `streams` must stay alive while it is
    // used.
    if (streams->second) current_user = *streams->second;
    // An encrypted deck's records are unreadable; scanning them would report an empty deck.
    if (persist::is_encrypted(stream, current_user))
        return ChunkError::parse("Encrypted .ppt files are not supported (password protected)");
    auto resolution = persist::resolve(stream, current_user);
    LoadedDeck out;
    out.paragraphs = text_extractor::extract_paragraphs_live(stream, resolution);
    // An empty slide list leaves the count absent rather than zero.
    if (resolution && !resolution->slide_offsets.empty()) out.slide_count = resolution->slide_offsets.size();
    return out;
}

}  // namespace brevora::ppt::structural
