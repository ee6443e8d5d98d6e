#include "base/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/core_limits.h"
#include "runtime/budgets.h"
#include "runtime/huge_pages.h"
#include "runtime/kept_memory.h"
#include "runtime/mapped_files.h"

namespace brevora {

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The errno that refuses a file of this kind or size, or 0 when it may be read.
int refusal(const struct stat& st, size_t max_bytes) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EOPNOTSUPP;
    // No string could hold more than max_size() bytes, whatever the cap.
    const uint64_t limit = std::min<uint64_t>(max_bytes, std::string().max_size());
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) return EFBIG;
    return 0;
}

// The buffer recycle_file_buffer kept for this thread, for the next small file (a run of small
// files would otherwise each allocate and clear a fresh buffer). Its bytes are left as they are:
// taking it for a file no longer than it only shortens it.
struct KeptBuffer {
    std::string bytes;
};
thread_local KeptBuffer* t_kept = nullptr;

// The kept buffer is lent to a file that fills at least half of it: a small file must not carry a
// larger buffer away into whatever keeps its bytes.
bool lendable(const std::string& kept, size_t size) {
    return kept.capacity() >= size && kept.capacity() / 2 <= size;
}

std::string take_buffer(size_t size) {
    if (!t_kept || !lendable(t_kept->bytes, size)) return runtime::huge_string(size);
    std::string out = std::move(t_kept->bytes);
    t_kept->bytes = std::string();
    out.resize(size);
    return out;
}

// The path a live FileSizeLook of this thread found a regular file at, when short enough to
// keep. The read that follows (a path call asks the size, then reads) takes it in place of
// looking again before it opens: that look would walk the same path a microsecond later. Taken
// by the next read whatever its path, and forgotten when the look ends.
constexpr size_t LOOKED_PATH_MAX = 256;
struct LookedPath {
    size_t size = 0;  // 0: none
    char bytes[LOOKED_PATH_MAX];
};
thread_local LookedPath t_looked;

bool take_looked(std::string_view path) noexcept {
    const size_t size = t_looked.size;
    t_looked.size = 0;
    return size != 0 && size == path.size() && std::memcmp(t_looked.bytes, path.data(), size) == 0;
}

}  // namespace

void recycle_file_buffer(std::string&& buffer) noexcept {
    if (buffer.capacity() > runtime::budgets::KEPT_BUFFER_MAX_BYTES) return;  // freed with `buffer`'s owner
    KeptBuffer* kept = runtime::kept_memory::store_for_thread<KeptBuffer, runtime::budgets::KEPT_BUFFER_MAX_BYTES>(t_kept);
    if (kept) kept->bytes = std::move(buffer);
}

namespace {

// Opens the regular file at `path` for reading, its kind and size checked as read_regular_file
// says, its status left in `st`.
Result<int> open_regular(std::string_view path, size_t max_bytes, struct stat& st) {
    // A path with an embedded NUL cannot name a file; report it as the OS would for a bad argument.
    if (path.find('\0') != std::string_view::npos) return ChunkError::io(EINVAL);
    const bool looked = take_looked(path);
    std::string p(path);
    // Look before opening: opening a device can act on it (a tape rewinds, a watchdog arms).
    // Unless this thread has just seen a regular file there: the path could change since either
    // way, and the descriptor's own look below decides what gets read.
    if (!looked) {
        if (::stat(p.c_str(), &st) != 0) return ChunkError::io(errno);
        if (int err = refusal(st, max_bytes)) return ChunkError::io(err);
    }
    // O_NONBLOCK: should the path have become a FIFO since, opening it must not wait for a writer.
    Fd f{::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) return ChunkError::io(errno);
    // The descriptor is what gets read, so its own kind and size decide.
    if (::fstat(f.fd, &st) != 0) return ChunkError::io(errno);
    if (int err = refusal(st, max_bytes)) return ChunkError::io(err);
    // A regular file on a network file system may honour O_NONBLOCK; reads of it should wait.
    // Opened with no other status flag, it is given none back: one call, not a read and a write.
    ::fcntl(f.fd, F_SETFL, 0);
    const int fd = f.fd;
    f.fd = -1;
    return fd;
}

// Reads the open file `fd` of `size` recorded bytes to its end.
Result<std::string> read_open(int fd, size_t size, size_t max_bytes) {
    // The size the file had is read straight into the result, without a bounce buffer.
    std::string out = take_buffer(size);
    size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ChunkError::io(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < out.size()) {
        out.resize(got);  // shrank since: what is there
        return out;
    }
    // A file that grew since is read on to its end.
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ChunkError::io(errno);
        }
        if (n == 0) break;
        if (static_cast<size_t>(n) > max_bytes - out.size()) return ChunkError::io(EFBIG);  // grew past the cap
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

Result<std::string> read_regular_file(std::string_view path, size_t max_bytes) {
    struct stat st {};
    auto opened = open_regular(path, max_bytes, st);
    if (!opened) return std::move(opened).error();
    Fd f{*opened};
    return read_open(f.fd, static_cast<size_t>(st.st_size), max_bytes);
}

Result<FileBytes> read_container_file(std::string_view path) {
    struct stat st {};
    auto opened = open_regular(path, SIZE_MAX, st);
    if (!opened) return std::move(opened).error();
    Fd f{*opened};
    const auto size = static_cast<size_t>(st.st_size);
    if (size >= runtime::budgets::MAP_MIN_BYTES)
        if (auto mapped = FileBytes::map(f.fd, size)) return std::move(*mapped);
    auto bytes = read_open(f.fd, size, SIZE_MAX);
    if (!bytes) return std::move(bytes).error();
    return FileBytes(std::move(*bytes));
}

std::optional<FileBytes> FileBytes::map(int fd, size_t size) noexcept {
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (at == MAP_FAILED) return std::nullopt;
    const int slot = runtime::mapped_files::guard(at, size);
    if (slot < 0) {
        ::munmap(at, size);
        return std::nullopt;  // unguarded, a file shrinking under the call could end the process
    }
    FileBytes out;
    out.map_ = at;
    out.size_ = size;
    out.slot_ = slot;
    return out;
}

FileBytes::FileBytes(FileBytes&& other) noexcept
    : bytes_(std::move(other.bytes_)), map_(other.map_), size_(other.size_), slot_(other.slot_) {
    other.map_ = nullptr;
    other.size_ = 0;
    other.slot_ = -1;
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
    if (this == &other) return *this;
    unmap();
    bytes_ = std::move(other.bytes_);
    map_ = other.map_;
    size_ = other.size_;
    slot_ = other.slot_;
    other.map_ = nullptr;
    other.size_ = 0;
    other.slot_ = -1;
    return *this;
}

FileBytes::~FileBytes() { unmap(); }

void FileBytes::unmap() noexcept {
    if (!map_) return;
    runtime::mapped_files::release(slot_);
    ::munmap(const_cast<void*>(map_), size_);
    map_ = nullptr;
    size_ = 0;
    slot_ = -1;
}

void FileBytes::release_pages() const noexcept {
    // Never written to: the pages dropped are the file's, not copies of them.
    if (map_) ::madvise(const_cast<void*>(map_), size_, MADV_DONTNEED);
}

Status FileBytes::intact() const {
    if (map_ && runtime::mapped_files::torn(slot_)) return ChunkError::io(EIO, "File shrank while being read (os error 5)");
    return ok_status();
}

void recycle_file_buffer(FileBytes&& bytes) noexcept { recycle_file_buffer(std::move(bytes).take_buffer()); }

uint64_t regular_file_size_or_zero(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return 0;
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

FileSizeLook::FileSizeLook(std::string_view path) noexcept : size_(regular_file_size_or_zero(path)) {
    t_looked.size = 0;
    if (size_ == 0 || path.size() > LOOKED_PATH_MAX) return;  // an empty file is looked at again, as anything else
    std::memcpy(t_looked.bytes, path.data(), path.size());
    t_looked.size = path.size();
}

FileSizeLook::~FileSizeLook() { t_looked.size = 0; }

Result<std::string> read_whole_file(std::string_view path) { return read_regular_file(path, SIZE_MAX); }

Status check_readable(std::string_view path) {
    struct stat st {};
    auto opened = open_regular(path, SIZE_MAX, st);
    if (!opened) return std::move(opened).error();
    Fd f{*opened};
    return ok_status();
}

ChunkError read_failure(std::string_view what, ChunkError cause) {
    if (cause.kind != ChunkError::Kind::Io) return cause;
    std::string text;
    text.reserve(what.size() + 2 + cause.message.size());
    text.append(what).append(": ").append(cause.message);
    return ChunkError::io(cause.os_errno, std::move(text));
}

bool ends_with_ci(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    std::string_view tail = s.substr(s.size() - suffix.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace brevora
