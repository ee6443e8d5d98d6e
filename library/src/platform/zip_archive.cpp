#include "platform/zip_archive.h"

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "base/failed_allocations.h"
#include "base/work_meter.h"
#include "platform/crc32.h"
#include "platform/encoding/encoding.h"
#include "platform/library_allocations.h"

namespace brevora::zip {
namespace {

// Compressed bytes taken from libzip at a time by an entry inflated here.
constexpr size_t COMPRESSED_READ = size_t{1} << 14;
// Smallest capacity of a whole-entry read.
constexpr size_t FIRST_READ = size_t{1} << 14;
// The size of a whole-entry read grows in steps of this many bytes within its reserved capacity.
constexpr size_t STEP = size_t{1} << 18;

// The ZIP library and the inflater under it allocate with malloc; their failed allocations are
// counted on the thread like operator new's, once watched (before the first archive is opened).
void watch_allocations() noexcept {
    static const bool watched = [] {
        library_allocations::watch(reinterpret_cast<const void*>(&zip_open_from_source));
        library_allocations::watch(reinterpret_cast<const void*>(&inflate));
        return true;
    }();
    (void)watched;
}

// Exhaustion is never reported as a broken archive: a call during which an allocation failed on
// this thread (since `mark`) fails as out of memory, whatever the library made of it (its
// directory reader reports some failed allocations as "Not a zip archive" or an inconsistency).
Error from_zip_error(Error::Kind kind, zip_error_t* err, uint64_t mark) {
    throw_if_exhausted_since(mark);
    const int code = zip_error_code_zip(err);
    if (code == ZIP_ER_MEMORY || (code == ZIP_ER_ZLIB && zip_error_code_system(err) == Z_MEM_ERROR))
        throw std::bad_alloc();
    std::string text = zip_error_strerror(err);
    return Error{kind, text.empty() ? std::string("unknown ZIP error") : std::move(text)};
}

// A failure libzip would have reported, worded as it words it.
Error zip_style_error(Error::Kind kind, int zip_code, int system_code, uint64_t mark) {
    zip_error_t err;
    zip_error_init(&err);
    zip_error_set(&err, zip_code, system_code);
    Error e = from_zip_error(kind, &err, mark);
    zip_error_fini(&err);
    return e;
}

zip_file_t* as_file(void* f) { return static_cast<zip_file_t*>(f); }
zip_t* as_zip(void* z) { return static_cast<zip_t*>(z); }

}  // namespace

DecompressionBudget DecompressionBudget::for_package(size_t package_bytes) {
    return for_package(package_bytes, limits::DECOMPRESSION_BUDGET_PER_PACKAGE_BYTE);
}

DecompressionBudget DecompressionBudget::for_package(size_t package_bytes, uint64_t per_byte) {
    uint64_t scaled = per_byte != 0 && package_bytes > std::numeric_limits<uint64_t>::max() / per_byte
                          ? std::numeric_limits<uint64_t>::max()
                          : uint64_t{package_bytes} * per_byte;
    return DecompressionBudget(std::max(limits::DECOMPRESSION_BUDGET_FLOOR_BYTES, scaled));
}

std::string DecompressionBudget::exceeded_message() const {
    return fmt::format("decompression budget of {} bytes exceeded", limit_);
}

// ---- entry stream ----

// A raw inflater and the CRC of what it gave. Once its entry ends it is reset for the archive's
// next one: an archive's entries are mostly read one after another, and zlib's state and window
// are then set up once.
struct EntryStream::Inflater {
    z_stream z{};
    uint32_t crc = 0;
    uint32_t expected_crc = 0;
    bool input_done = false;  // every compressed byte was handed to zlib
    bool done = false;        // nothing more comes out
    std::optional<Error> failed_input;  // told on the read after the bytes inflated before it
    unsigned char input[COMPRESSED_READ];

    ~Inflater() { inflateEnd(&z); }
};

struct EntryStream::InflaterSlot {
    std::unique_ptr<Inflater> spare;
};

EntryStream::EntryStream(EntryStream&& o) noexcept
    : file_(o.file_), budget_(o.budget_), recorded_size_(o.recorded_size_), produced_(o.produced_),
      inflater_(o.inflater_), slot_(o.slot_) {
    o.file_ = nullptr;
    o.inflater_ = nullptr;
}

EntryStream& EntryStream::operator=(EntryStream&& o) noexcept {
    if (this != &o) {
        close();
        file_ = o.file_;
        budget_ = o.budget_;
        recorded_size_ = o.recorded_size_;
        produced_ = o.produced_;
        inflater_ = o.inflater_;
        slot_ = o.slot_;
        o.file_ = nullptr;
        o.inflater_ = nullptr;
    }
    return *this;
}

EntryStream::~EntryStream() { close(); }

void EntryStream::close() noexcept {
    if (file_) zip_fclose(as_file(file_));
    file_ = nullptr;
    if (inflater_) {
        if (slot_ && !slot_->spare) slot_->spare.reset(inflater_);
        else delete inflater_;
    }
    inflater_ = nullptr;
}

Expected<size_t, Error> EntryStream::inflate_some(char* out, size_t size) {
    Inflater& f = *inflater_;
    if (f.failed_input) return *f.failed_input;
    const uint64_t mark = failed_allocations();
    z_stream& z = f.z;
    z.next_out = reinterpret_cast<Bytef*>(out);
    size_t left = size;
    while (left > 0 && !f.done) {
        if (z.avail_in == 0 && !f.input_done) {
            const zip_int64_t n = zip_fread(as_file(file_), f.input, sizeof f.input);
            if (n < 0) {
                // As from libzip: what came out before the compressed bytes failed is given first.
                Error e = from_zip_error(Error::Kind::Read, zip_file_get_error(as_file(file_)), mark);
                if (left == size) return e;
                f.failed_input = std::move(e);
                break;
            }
            f.input_done = n == 0;
            z.next_in = f.input;
            z.avail_in = static_cast<uInt>(n);
        }
        const auto room = static_cast<uInt>(std::min<size_t>(left, std::numeric_limits<uInt>::max()));
        z.avail_out = room;
        // Z_FINISH: an entry that ends within this call's room is inflated without zlib's window
        // (32 KB it would otherwise allocate and copy the output into); one that does not goes on
        // as with Z_NO_FLUSH, except that every call short of the end says Z_BUF_ERROR.
        const uInt input_before = z.avail_in;
        const int status = ::inflate(&z, Z_FINISH);
        const size_t made = room - z.avail_out;
        left -= made;
        if (status == Z_STREAM_END) {
            f.done = true;  // bytes after the end of the stream are not looked at
        } else if (status == Z_BUF_ERROR) {
            // Nothing came out with every byte in: a stream cut short ends where its bytes do, and
            // the CRC judges it (should zlib ever leave input untaken, it ends rather than spins).
            if (made == 0 && (f.input_done || z.avail_in == input_before)) f.done = true;
        } else if (status != Z_OK) {
            return zip_style_error(Error::Kind::Read, ZIP_ER_ZLIB, status, mark);  // Z_MEM_ERROR throws there
        }
    }
    const size_t got = size - left;
    f.crc = crc32::update(f.crc, out, got);
    // As from libzip: the CRC is judged by the read that finds the end, the bytes before it given.
    if (got == 0 && size > 0 && f.done && f.crc != f.expected_crc) return zip_style_error(Error::Kind::Read, ZIP_ER_CRC, 0, mark);
    return got;
}

Expected<size_t, Error> EntryStream::read_some(char* out, size_t size) {
    if (budget_->spent()) return Error{Error::Kind::Budget, budget_->exceeded_message()};
    size_t got = 0;
    if (inflater_) {
        auto inflated = inflate_some(out, size);
        if (!inflated) return std::move(inflated.error());
        got = *inflated;
    } else {
        const uint64_t mark = failed_allocations();
        const zip_int64_t n = zip_fread(as_file(file_), out, size);
        if (n < 0) return from_zip_error(Error::Kind::Read, zip_file_get_error(as_file(file_)), mark);
        got = static_cast<size_t>(n);
    }
    produced_ += got;
    if (produced_ > recorded_size_ || (got == 0 && size > 0 && produced_ != recorded_size_))
        return Error{Error::Kind::Read, fmt::format("inflated size differs from the recorded size of {} bytes", recorded_size_)};
    if (!budget_->debit(got)) return Error{Error::Kind::Budget, budget_->exceeded_message()};
    return got;
}

Expected<size_t, std::string> EntryStream::read(char* out, size_t size) {
    auto got = read_some(out, size);
    if (!got) return std::move(got.error().message);
    return *got;
}

// ---- archive ----

void Archive::Closer::operator()(void* z) const { zip_discard(as_zip(z)); }

Archive::Archive(void* handle, DecompressionBudget& budget)
    : handle_(handle), spare_(std::make_unique<EntryStream::InflaterSlot>()), budget_(&budget) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Expected<Archive, Error> Archive::open(std::string_view bytes, DecompressionBudget& budget, Names names) {
    // libzip opens an empty buffer as a new, empty archive; no archive is shorter than the 22 bytes
    // of its end record.
    if (bytes.size() < 22) return Error{Error::Kind::NotZip, "Not a zip archive"};
    watch_allocations();
    const uint64_t mark = failed_allocations();
    zip_error_t err;
    zip_error_init(&err);
    // libzip wants a non-null pointer even for an empty buffer.
    static const char EMPTY = 0;
    zip_source_t* src = zip_source_buffer_create(bytes.empty() ? &EMPTY : bytes.data(), bytes.size(), 0, &err);
    if (!src) {
        Error e = from_zip_error(Error::Kind::NotZip, &err, mark);
        zip_error_fini(&err);
        return e;
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!z) {
        zip_source_free(src);
        Error e = from_zip_error(Error::Kind::NotZip, &err, mark);
        zip_error_fini(&err);
        return e;
    }
    zip_error_fini(&err);
    Archive a(z, budget);
    a.input_size_ = bytes.size();
    a.build_index(names);
    throw_if_exhausted_since(mark);  // a name that could not be had
    return a;
}

void Archive::build_index(Names names) {
    fold_ = names == Names::Parts;
    zip_int64_t n = zip_get_num_entries(as_zip(zip()), 0);
    if (n <= 0) return;
    const auto count = static_cast<size_t>(n);
    name_ends_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const char* nm = zip_get_name(as_zip(zip()), i, ZIP_FL_ENC_RAW);
        if (nm) names_.append(nm);
        name_ends_.push_back(names_.size());
    }
    if (fold_) std::replace(names_.begin(), names_.end(), '\\', '/');
    by_name_.resize(count);
    for (size_t i = 0; i < count; ++i) by_name_[i] = i;
    uint64_t compared = 0;
    std::stable_sort(by_name_.begin(), by_name_.end(), [this, &compared](size_t a, size_t b) {
        ++compared;
        return name(a) < name(b);
    });
    work_meter::add(compared);
}

std::string_view Archive::name(size_t index) const {
    const size_t end = name_ends_.at(index);  // an index past the end is a caller's bug
    const size_t start = index == 0 ? 0 : name_ends_[index - 1];
    return std::string_view(names_).substr(start, end - start);
}

std::optional<size_t> Archive::find(std::string_view wanted) const {
    uint64_t compared = 0;
    auto before = [this, &compared](size_t i, std::string_view w) {
        ++compared;
        return name(i) < w;
    };
    auto it = std::lower_bound(by_name_.begin(), by_name_.end(), wanted, before);
    work_meter::add(compared);
    if (it != by_name_.end() && name(*it) == wanted) return *it;
    if (fold_) return find_folded(wanted);
    return std::nullopt;
}

std::string_view Archive::folded_name(size_t index) const {
    const size_t start = index == 0 ? 0 : name_ends_[index - 1];
    return std::string_view(folded_).substr(start, name_ends_[index] - start);
}

std::optional<size_t> Archive::find_folded(std::string_view wanted) const {
    if (by_folded_.size() != by_name_.size()) {
        folded_ = ascii_lower(names_);
        by_folded_.resize(by_name_.size());
        for (size_t i = 0; i < by_folded_.size(); ++i) by_folded_[i] = i;
        std::stable_sort(by_folded_.begin(), by_folded_.end(), [this](size_t a, size_t b) {
            return folded_name(a) < folded_name(b);
        });
    }
    std::string key = ascii_lower(wanted);
    std::replace(key.begin(), key.end(), '\\', '/');
    auto it = std::lower_bound(by_folded_.begin(), by_folded_.end(), std::string_view(key),
                               [this](size_t i, std::string_view w) { return folded_name(i) < w; });
    if (it == by_folded_.end() || folded_name(*it) != key) return std::nullopt;
    return *it;
}

EntryInfo Archive::info(size_t index) const {
    EntryInfo out;
    out.name = name(index);
    zip_stat_t st;
    zip_stat_init(&st);
    // Raw names: nothing is converted, so nothing is allocated.
    if (zip_stat_index(as_zip(zip()), index, ZIP_FL_ENC_RAW, &st) != 0) return out;
    if (st.valid & ZIP_STAT_SIZE) out.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) out.compressed_size = st.comp_size;
    if (st.valid & ZIP_STAT_CRC) out.crc = st.crc;
    if (st.valid & ZIP_STAT_COMP_METHOD) {
        out.method = st.comp_method;
        out.method_supported = zip_compression_method_supported(st.comp_method, 0) != 0;
    }
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) out.encrypted = st.encryption_method != ZIP_EM_NONE;
    return out;
}

Expected<EntryStream, Error> Archive::open_entry(size_t index) {
    if (index >= size()) return Error{Error::Kind::NotFound, "no such entry"};
    const EntryInfo entry = info(index);
    // Deflated entries are inflated here from their compressed bytes (the faster CRC, and one
    // inflater for the archive); everything else, encrypted entries too, libzip reads.
    const bool inflate_here = entry.method == ZIP_CM_DEFLATE && !entry.encrypted;
    const uint64_t mark = failed_allocations();
    zip_file_t* f = zip_fopen_index(as_zip(zip()), index, inflate_here ? ZIP_FL_COMPRESSED : 0);
    if (!f) {
        zip_error_t* err = zip_get_error(as_zip(zip()));
        Error e = from_zip_error(zip_error_code_zip(err) == ZIP_ER_NOENT ? Error::Kind::NotFound : Error::Kind::Open,
                                 err, mark);
        zip_error_clear(as_zip(zip()));
        return e;
    }
    EntryStream stream(f, budget_, entry.size);
    if (!inflate_here) return stream;
    std::unique_ptr<EntryStream::Inflater> inflater = std::move(spare_->spare);
    if (inflater) {
        inflateReset(&inflater->z);
    } else {
        // Default-initialised: the input buffer is written before it is read, never cleared.
        inflater.reset(new EntryStream::Inflater);
        const int status = inflateInit2(&inflater->z, -MAX_WBITS);
        if (status != Z_OK) return zip_style_error(Error::Kind::Open, ZIP_ER_ZLIB, status, mark);  // Z_MEM_ERROR throws
    }
    inflater->z.next_in = nullptr;
    inflater->z.avail_in = 0;
    inflater->crc = 0;
    inflater->expected_crc = entry.crc;
    inflater->input_done = inflater->done = false;
    inflater->failed_input.reset();
    stream.inflater_ = inflater.release();
    stream.slot_ = spare_.get();
    return stream;
}

Expected<EntryStream, Error> Archive::open_entry(std::string_view wanted) {
    auto index = find(wanted);
    if (!index) return Error{Error::Kind::NotFound, "no such entry"};
    return open_entry(*index);
}

Expected<std::string, Error> Archive::read(size_t index, uint64_t cap) {
    auto stream = open_entry(index);
    if (!stream) return std::move(stream.error());
    // Grown while inflating, never sized from the recorded uncompressed size. Capacity is reserved
    // from the compressed size, which the buffer itself bounds (so a lying header costs nothing):
    // the same for stored entries, four times for deflated ones, doubling from there. Reserved
    // pages are touched only as the size grows in steps just ahead of the inflated bytes. At most
    // cap + 1 bytes are inflated.
    const uint64_t limit = cap == NO_CAP ? NO_CAP : cap + 1;
    const EntryInfo entry = info(index);
    const uint64_t packed = std::min<uint64_t>(entry.compressed_size, input_size_);
    const uint64_t guess = entry.method == 0 ? packed + 1 : packed * 4;
    // The stream fails once it gives more than the recorded size: the buffer is never zeroed
    // further than one byte past it.
    const uint64_t past_recorded = entry.size == UINT64_MAX ? entry.size : entry.size + 1;
    std::string out;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(guess, FIRST_READ), limit)));
    size_t have = 0;
    while (have < limit) {
        if (out.size() == have) {
            if (have == out.capacity()) out.reserve(have * 2);
            const uint64_t want = std::max<uint64_t>(have + 1, std::min<uint64_t>(have + STEP, past_recorded));
            out.resize(static_cast<size_t>(std::min<uint64_t>({out.capacity(), want, limit})));
        }
        auto got = stream->read_some(out.data() + have, out.size() - have);
        if (!got) return std::move(got.error());
        if (*got == 0) break;
        have += *got;
    }
    if (cap != NO_CAP && have > cap)
        return Error{Error::Kind::TooLarge, fmt::format("more than {} bytes after decompression", cap)};
    out.resize(have);
    return out;
}

Expected<std::string, Error> Archive::read(std::string_view wanted, uint64_t cap) {
    auto index = find(wanted);
    if (!index) return Error{Error::Kind::NotFound, "no such entry"};
    return read(*index, cap);
}

Expected<std::string, Error> Archive::read_text(std::string_view wanted, uint64_t cap) {
    auto index = find(wanted);
    if (!index) return Error{Error::Kind::NotFound, "no such entry"};
    return read_text(*index, cap);
}

Expected<std::string, Error> Archive::read_text(size_t index, uint64_t cap) {
    auto bytes = read(index, cap);
    if (bytes && !encoding::is_valid_utf8(*bytes)) return Error{Error::Kind::NotUtf8, "invalid UTF-8"};
    return bytes;
}

std::optional<std::string> Archive::try_read(std::string_view name) {
    auto bytes = read(name);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

}  // namespace brevora::zip
