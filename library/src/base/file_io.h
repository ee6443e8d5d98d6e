// Whole-file reads for the path entry points and for files a document names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/byte_view.h"
#include "base/result.h"

namespace brevora {

// Reads a regular file whole, following symlinks. Anything else is refused at once, before any
// byte is read: a directory with EISDIR, a FIFO, socket or device with EOPNOTSUPP ("Operation not
// supported"), since a FIFO can block for ever and a device can be endless. A file whose recorded
// size exceeds `max_bytes`, or that grows past it while being read, is refused with EFBIG. Every
// failure (missing file, permission, a NUL in the path) is an Io error "{description} (os error
// {n})". The buffer is sized from the recorded size only; what a growing file adds is read too.
Result<std::string> read_regular_file(std::string_view path, size_t max_bytes);

// The recorded size of the regular file at `path` (symlinks followed), or 0 for anything else or
// when it cannot be had. One stat call: no path object is built.
uint64_t regular_file_size_or_zero(std::string_view path);

// regular_file_size_or_zero for a file about to be read on this thread. While the look lives,
// the next read_regular_file on the thread, if it is of this path, trusts it instead of looking
// again before it opens (what it opened is still looked at, so a path changed since is refused
// as ever). One look per thread at a time.
class FileSizeLook {
public:
    explicit FileSizeLook(std::string_view path) noexcept;
    ~FileSizeLook();
    FileSizeLook(const FileSizeLook&) = delete;
    FileSizeLook& operator=(const FileSizeLook&) = delete;
    uint64_t size() const noexcept { return size_; }

private:
    uint64_t size_;
};

// read_regular_file without a size limit: the document a path entry point was given.
Result<std::string> read_whole_file(std::string_view path);

// What read_whole_file would report before reading a byte (a missing file, a directory, a
// permission), found by opening the file and closing it again.
Status check_readable(std::string_view path);

// A whole file's bytes as a container reader takes them (ZIP, compound file): a large file is
// mapped read-only, so that only the pages of the parts a call reads are brought in, the rest
// costing neither time nor memory; a smaller one, or one that cannot be mapped, is read as
// read_whole_file reads it. Should the file shrink while mapped, the pages it lost read as zeros
// and `intact` reports it.
class FileBytes {
public:
    explicit FileBytes(std::string bytes) noexcept : bytes_(std::move(bytes)) {}
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    ~FileBytes();

    // Maps `size` bytes of the open regular file `fd`; nothing when it cannot be mapped.
    static std::optional<FileBytes> map(int fd, size_t size) noexcept;

    ByteView view() const noexcept { return map_ ? ByteView(static_cast<const char*>(map_), size_) : ByteView(bytes_); }
    operator ByteView() const noexcept { return view(); }
    size_t size() const noexcept { return view().size(); }
    bool mapped() const noexcept { return map_ != nullptr; }

    // Lets the pages of a mapped file read so far go from the process's memory: reading them again
    // maps them again from the system's cache of the file. Nothing for bytes read into memory.
    void release_pages() const noexcept;

    // Io "File shrank while being read (os error 5)" when a mapped file lost pages since it was
    // mapped, which were read as zeros: what was made of them is not the document's.
    Status intact() const;

    // The bytes read into memory, for recycle_file_buffer (empty when mapped).
    std::string take_buffer() && noexcept { return std::move(bytes_); }

private:
    FileBytes() = default;
    void unmap() noexcept;

    std::string bytes_;
    const void* map_ = nullptr;
    size_t size_ = 0;
    int slot_ = -1;
};

Result<FileBytes> read_container_file(std::string_view path);

// A failed read of a path entry point's document as an Io error reading "{what}: {cause's text}",
// with the cause's error number; a cause other than Io (exhaustion) is returned as it is.
ChunkError read_failure(std::string_view what, ChunkError cause);

// Hands a whole-file buffer whose document has been read back to this thread's reads, so that a
// run of small files reuses one buffer instead of allocating and clearing one each. One buffer of
// at most runtime::budgets::KEPT_BUFFER_MAX_BYTES is kept per thread, within the process's budget
// (runtime/kept_memory.h); a larger one is freed, so that no thread holds a large file's size for good.
void recycle_file_buffer(std::string&& buffer) noexcept;
void recycle_file_buffer(FileBytes&& bytes) noexcept;

// What `then` gives on the bytes of the container file at `path` (read_container_file), or the
// read's failure, or Io when the file shrank under `then`; with `what`, either error as
// read_failure(what, ...).
template <typename F>
auto on_container_file(std::string_view path, F&& then, std::string_view what = {}) -> decltype(then(ByteView())) {
    auto failed = [&](ChunkError e) { return what.empty() ? e : read_failure(what, std::move(e)); };
    auto bytes = read_container_file(path);
    if (!bytes) return failed(std::move(bytes).error());
    auto result = then(bytes->view());
    if (auto st = bytes->intact(); !st) return failed(std::move(st).error());
    recycle_file_buffer(std::move(*bytes));
    return result;
}

// True when `s`, ASCII-lower-cased, ends with `suffix` (which must be lower case).
bool ends_with_ci(std::string_view s, std::string_view suffix);

}  // namespace brevora
