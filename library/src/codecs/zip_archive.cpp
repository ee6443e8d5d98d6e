#include "codecs/zip_archive.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "base/work_meter.h"
#include "codecs/crc32.h"
#include "codecs/encoding/encoding.h"
#include "codecs/little_endian.h"
#include "runtime/failed_allocations.h"

namespace brevora::zip {
namespace {

// Smallest capacity of a whole-entry read.
constexpr size_t FIRST_READ = size_t{1} << 14;
// The size of a whole-entry read grows in steps of this many bytes within its reserved capacity.
constexpr size_t STEP = size_t{1} << 18;

// Record sizes and signatures of the ZIP format.
constexpr size_t END_RECORD = 22;
constexpr size_t END_COMMENT_MAX = 0xFFFF;
constexpr size_t ZIP64_LOCATOR = 20;
constexpr size_t ZIP64_END_RECORD = 56;
constexpr size_t CENTRAL_HEADER = 46;
constexpr size_t LOCAL_HEADER = 30;
constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint16_t ZIP64_EXTRA = 0x0001;
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATED = 8;
constexpr uint16_t METHOD_AES = 99;  // the real method sits in the entry's extra field
constexpr uint16_t FLAG_ENCRYPTED = 1;

Error not_zip() { return Error{Error::Kind::NotZip, "Not a zip archive"}; }
Error premature_end(Error::Kind kind) { return Error{kind, "Premature end of file"}; }

bool is_encrypted(uint16_t flags, uint16_t method) { return (flags & FLAG_ENCRYPTED) != 0 || method == METHOD_AES; }
bool is_supported(uint16_t method) { return method == METHOD_STORED || method == METHOD_DEFLATED; }

// zlib's allocations, failures counted on the thread like those of operator new.
voidpf inflater_alloc(voidpf, uInt items, uInt size) {
    void* p = size != 0 && items > SIZE_MAX / size ? nullptr : std::malloc(size_t{items} * size);
    if (!p) runtime::count_failed_allocation();
    return p;
}
void inflater_free(voidpf, voidpf p) { std::free(p); }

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

// A raw inflater. Once its entry ends it is reset for the archive's next one: an archive's entries
// are mostly read one after another, and zlib's state and window are then set up once.
struct EntryStream::Inflater {
    z_stream z{};
    bool done = false;                  // nothing more comes out
    std::optional<Error> failed_input;  // told on the read after the bytes inflated before it

    ~Inflater() { inflateEnd(&z); }
};

struct EntryStream::InflaterSlot {
    std::unique_ptr<Inflater> spare;
};

EntryStream::EntryStream(EntryStream&& o) noexcept
    : data_(o.data_), taken_(o.taken_), cut_(o.cut_), budget_(o.budget_), recorded_size_(o.recorded_size_),
      produced_(o.produced_), crc_(o.crc_), expected_crc_(o.expected_crc_), inflater_(o.inflater_), slot_(o.slot_) {
    o.inflater_ = nullptr;
}

EntryStream& EntryStream::operator=(EntryStream&& o) noexcept {
    if (this != &o) {
        close();
        data_ = o.data_;
        taken_ = o.taken_;
        cut_ = o.cut_;
        budget_ = o.budget_;
        recorded_size_ = o.recorded_size_;
        produced_ = o.produced_;
        crc_ = o.crc_;
        expected_crc_ = o.expected_crc_;
        inflater_ = o.inflater_;
        slot_ = o.slot_;
        o.inflater_ = nullptr;
    }
    return *this;
}

EntryStream::~EntryStream() { close(); }

void EntryStream::close() noexcept {
    if (inflater_) {
        if (slot_ && !slot_->spare) slot_->spare.reset(inflater_);
        else delete inflater_;
    }
    inflater_ = nullptr;
}

Expected<size_t, Error> EntryStream::copy_some(char* out, size_t size) {
    const size_t n = std::min(size, data_.size() - taken_);
    std::memcpy(out, data_.data() + taken_, n);
    taken_ += n;
    crc_ = crc32::update(crc_, out, n);
    if (n == 0 && size > 0) {
        if (cut_) return premature_end(Error::Kind::Read);
        if (crc_ != expected_crc_) return Error{Error::Kind::Read, "CRC error"};
    }
    return n;
}

Expected<size_t, Error> EntryStream::inflate_some(char* out, size_t size) {
    Inflater& f = *inflater_;
    if (f.failed_input) return *f.failed_input;
    z_stream& z = f.z;
    z.next_out = reinterpret_cast<Bytef*>(out);
    size_t left = size;
    while (left > 0 && !f.done) {
        if (z.avail_in == 0) {
            if (taken_ == data_.size() && cut_) {
                // The compressed bytes end with the buffer, short of their recorded size: what came
                // out before is given first.
                if (left == size) return premature_end(Error::Kind::Read);
                f.failed_input = premature_end(Error::Kind::Read);
                break;
            }
            const size_t n = std::min<size_t>(data_.size() - taken_, std::numeric_limits<uInt>::max());
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data_.data() + taken_));
            z.avail_in = static_cast<uInt>(n);
            taken_ += n;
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
            if (made == 0 && ((z.avail_in == 0 && taken_ == data_.size() && !cut_) || z.avail_in == input_before))
                f.done = true;
        } else if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (status != Z_OK) {
            return Error{Error::Kind::Read, fmt::format("Zlib error: {}", zError(status))};
        }
    }
    const size_t got = size - left;
    crc_ = crc32::update(crc_, out, got);
    // The CRC is judged by the read that finds the end, the bytes before it given.
    if (got == 0 && size > 0 && f.done && crc_ != expected_crc_) return Error{Error::Kind::Read, "CRC error"};
    return got;
}

Expected<size_t, Error> EntryStream::read_some(char* out, size_t size) {
    if (budget_->spent()) return Error{Error::Kind::Budget, budget_->exceeded_message()};
    auto got = inflater_ ? inflate_some(out, size) : copy_some(out, size);
    if (!got) return std::move(got.error());
    produced_ += *got;
    if (produced_ > recorded_size_ || (*got == 0 && size > 0 && produced_ != recorded_size_))
        return Error{Error::Kind::Read, fmt::format("inflated size differs from the recorded size of {} bytes", recorded_size_)};
    if (!budget_->debit(*got)) return Error{Error::Kind::Budget, budget_->exceeded_message()};
    return *got;
}

Expected<size_t, std::string> EntryStream::read(char* out, size_t size) {
    auto got = read_some(out, size);
    if (!got) return std::move(got.error().message);
    return *got;
}

// ---- archive ----

Archive::Archive(std::string_view bytes, DecompressionBudget& budget)
    : bytes_(bytes), spare_(std::make_unique<EntryStream::InflaterSlot>()), budget_(&budget) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Expected<Archive, Error> Archive::open(std::string_view bytes, DecompressionBudget& budget, Names names) {
    if (bytes.size() < END_RECORD) return not_zip();
    // The end record is the last of its signature that describes a directory, one whose comment
    // ends with the buffer first: the comment (up to 64 KiB after it) may hold the signature too.
    Archive a(bytes, budget);
    Error why = not_zip();
    const size_t last = bytes.size() - END_RECORD;
    const size_t first = last > END_COMMENT_MAX ? last - END_COMMENT_MAX : 0;
    auto exact = [&](size_t at) { return at + END_RECORD + le::u16(bytes, at + 20) == bytes.size(); };
    auto opened = [&](size_t at) {
        if (!a.read_directory(at, why)) return false;
        a.build_index(names);
        return true;
    };
    // Candidates whose comment ends with the buffer come first, nearest the end first; each is
    // tried as it is found, so that an ordinary package is opened without scanning the 64 KiB
    // before its end record (pages of a mapped file that no part of the call may need).
    size_t candidates[limits::ZIP_END_RECORD_TRIES];
    size_t found = 0;
    for (size_t at = last + 1; at-- > first && found < std::size(candidates);) {
        if (bytes[at] != 'P' || le::u32(bytes, at) != END_SIGNATURE) continue;
        candidates[found++] = at;
        if (exact(at) && opened(at)) return a;
    }
    for (size_t i = 0; i < found; ++i)
        if (!exact(candidates[i]) && opened(candidates[i])) return a;
    return why;
}

bool Archive::read_directory(size_t end_record, Error& why) {
    const std::string_view b = bytes_;
    const size_t comment = le::u16(b, end_record + 20);
    if (comment > b.size() - end_record - END_RECORD) return false;
    uint64_t disk = le::u16(b, end_record + 4), directory_disk = le::u16(b, end_record + 6);
    uint64_t on_disk = le::u16(b, end_record + 8), count = le::u16(b, end_record + 10);
    uint64_t size = le::u32(b, end_record + 12), offset = le::u32(b, end_record + 16);
    uint64_t directory_end = end_record;
    bool zip64 = false;
    // ZIP64: a locator just before the end record points to the larger record.
    if (end_record >= ZIP64_LOCATOR && le::u32(b, end_record - ZIP64_LOCATOR) == ZIP64_LOCATOR_SIGNATURE) {
        const size_t locator = end_record - ZIP64_LOCATOR;
        uint64_t at = le::u64(b, locator + 8);
        auto holds_record = [&](uint64_t z) {
            return z <= locator && locator - z >= ZIP64_END_RECORD &&
                   le::u32(b, static_cast<size_t>(z)) == ZIP64_END_SIGNATURE;
        };
        // Behind a prefix the locator points short of the record, which then sits just before it.
        if (!holds_record(at) && locator >= ZIP64_END_RECORD && at < locator - ZIP64_END_RECORD)
            at = locator - ZIP64_END_RECORD;
        if (holds_record(at)) {
            const auto z = static_cast<size_t>(at);
            disk = le::u32(b, z + 16);
            directory_disk = le::u32(b, z + 20);
            on_disk = le::u64(b, z + 24);
            count = le::u64(b, z + 32);
            size = le::u64(b, z + 40);
            offset = le::u64(b, z + 48);
            directory_end = at;
            zip64 = true;
        } else if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
            return false;
        }
    }
    if (disk != 0 || directory_disk != 0 || on_disk != count) {
        why = Error{Error::Kind::NotZip, "Multi-disk zip archives not supported"};
        return false;
    }
    if (size > directory_end || count > size / CENTRAL_HEADER) return false;
    if (offset <= directory_end - size && read_entries(offset, size, count, zip64, 0)) return true;
    // Bytes before the archive (a self-extracting stub, a gateway's banner) move every record by
    // their length while the offsets stay as written: the directory is then taken to end where the
    // end record starts, and every offset is moved by the same amount.
    const uint64_t moved_start = directory_end - size;
    return moved_start > offset && read_entries(moved_start, size, count, zip64, moved_start - offset);
}

bool Archive::read_entries(uint64_t offset, uint64_t size, uint64_t count, bool zip64, uint64_t shift) {
    const std::string_view b = bytes_;
    records_.clear();
    names_.clear();
    name_ends_.clear();
    records_.reserve(static_cast<size_t>(count));
    name_ends_.reserve(static_cast<size_t>(count));
    names_.reserve(static_cast<size_t>(size - count * CENTRAL_HEADER));
    const std::string_view directory = b.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
    // A 16-bit count wraps past 65,535 entries: the directory's size says where it ends, and
    // entries are read on while it holds more.
    const bool wraps = !zip64;
    size_t at = 0;
    for (uint64_t i = 0; i < count || (wraps && directory.size() - at >= CENTRAL_HEADER &&
                                       le::u32(directory, at) == CENTRAL_SIGNATURE);
         ++i) {
        if (directory.size() - at < CENTRAL_HEADER || le::u32(directory, at) != CENTRAL_SIGNATURE) return false;
        const size_t name_length = le::u16(directory, at + 28), extra_length = le::u16(directory, at + 30),
                     comment_length = le::u16(directory, at + 32);
        if (directory.size() - at - CENTRAL_HEADER < name_length + extra_length + comment_length) return false;
        Record r;
        r.flags = le::u16(directory, at + 8);
        r.method = le::u16(directory, at + 10);
        r.crc = le::u32(directory, at + 16);
        r.compressed_size = le::u32(directory, at + 20);
        r.size = le::u32(directory, at + 24);
        r.local_header = le::u32(directory, at + 42);
        // ZIP64 gives, in this order, the fields whose 32 bits are all set.
        std::string_view extra = directory.substr(at + CENTRAL_HEADER + name_length, extra_length);
        while (extra.size() >= 4) {
            const uint16_t id = le::u16(extra, 0);
            const size_t length = std::min<size_t>(le::u16(extra, 2), extra.size() - 4);
            if (id == ZIP64_EXTRA) {
                std::string_view values = extra.substr(4, length);
                for (uint64_t* field : {&r.size, &r.compressed_size, &r.local_header}) {
                    if (*field != 0xFFFFFFFF || values.size() < 8) continue;
                    *field = le::u64(values, 0);
                    values.remove_prefix(8);
                }
                break;
            }
            extra.remove_prefix(4 + length);
        }
        r.local_header = r.local_header > UINT64_MAX - shift ? UINT64_MAX : r.local_header + shift;
        names_.append(directory.substr(at + CENTRAL_HEADER, name_length));
        name_ends_.push_back(names_.size());
        records_.push_back(r);
        at += CENTRAL_HEADER + name_length + extra_length + comment_length;
    }
    return true;
}

void Archive::build_index(Names names) {
    fold_ = names == Names::Parts;
    if (fold_) std::replace(names_.begin(), names_.end(), '\\', '/');
    by_name_.resize(records_.size());
    for (size_t i = 0; i < by_name_.size(); ++i) by_name_[i] = i;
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
    const Record& r = records_[index];
    out.size = r.size;
    out.compressed_size = r.compressed_size;
    out.crc = r.crc;
    out.method = r.method;
    out.method_supported = is_supported(r.method);
    out.encrypted = is_encrypted(r.flags, r.method);
    return out;
}

Expected<EntryStream, Error> Archive::open_entry(size_t index) {
    if (index >= size()) return Error{Error::Kind::NotFound, "no such entry"};
    const Record& r = records_[index];
    if (is_encrypted(r.flags, r.method)) return Error{Error::Kind::Open, "No password provided"};
    if (!is_supported(r.method)) return Error{Error::Kind::Open, "Compression method not supported"};
    // The local header gives only where the data starts.
    if (r.local_header > bytes_.size() || bytes_.size() - r.local_header < LOCAL_HEADER)
        return premature_end(Error::Kind::Open);
    const auto local = static_cast<size_t>(r.local_header);
    const size_t data = local + LOCAL_HEADER + le::u16(bytes_, local + 26) + le::u16(bytes_, local + 28);
    if (data > bytes_.size()) return premature_end(Error::Kind::Open);
    const bool cut = r.compressed_size > bytes_.size() - data;
    const size_t length = cut ? bytes_.size() - data : static_cast<size_t>(r.compressed_size);
    EntryStream stream(bytes_.substr(data, length), cut, budget_, r.size, r.crc);
    if (r.method == METHOD_STORED) return stream;
    std::unique_ptr<EntryStream::Inflater> inflater = std::move(spare_->spare);
    if (inflater) {
        inflateReset(&inflater->z);
    } else {
        inflater = std::make_unique<EntryStream::Inflater>();
        inflater->z.zalloc = inflater_alloc;
        inflater->z.zfree = inflater_free;
        const int status = inflateInit2(&inflater->z, -MAX_WBITS);
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        if (status != Z_OK) return Error{Error::Kind::Open, fmt::format("Zlib error: {}", zError(status))};
    }
    inflater->z.next_in = nullptr;
    inflater->z.avail_in = 0;
    inflater->done = false;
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
    const uint64_t packed = std::min<uint64_t>(entry.compressed_size, bytes_.size());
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
