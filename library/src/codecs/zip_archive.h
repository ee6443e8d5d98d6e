// ZIP package reader over memory, for the Office, OpenDocument, EPUB and spreadsheet readers. The
// directory is read here, bounded by the buffer; no other library allocates on its behalf.
//
// - `Archive::open` reads the end record (ZIP64's too) and the central directory of a borrowed
//   buffer, without a consistency check against the local headers (damaged packages still open;
//   damage shows when an entry is read). When the directory is not where the end record says, but
//   would be were every offset moved by the bytes before it (a self-extracting stub, a prepended
//   banner), it is read so, the directory taken to end where the end record starts.
// - Entries keep central-directory order and their raw name bytes (no code-page recoding). `find`
//   goes through our own sorted index built at open, so a lookup costs O(log n) whatever the entry
//   count; of two entries with one name it finds the first, while listing shows both.
// - An Office package (Names::Parts) names its parts without regard to ASCII case, and some
//   writers separate folders with "\": its names are listed with "/", and a name `find` misses
//   exactly is looked up again case-folded, in a second index built on the first miss.
// - `info` gives what the central directory records (uncompressed size, method, encryption)
//   without opening the entry. A recorded uncompressed size is only information: whole reads
//   reserve from the compressed size (bounded by the buffer) and grow while inflating.
// - Every inflated byte is debited from the `DecompressionBudget` the archive was opened with. One
//   budget serves every archive of a call, nested ones included; once spent, reads fail with
//   "decompression budget of {} bytes exceeded".
// - A CRC mismatch or an inflate error is a read failure, also when it shows only at the end of a
//   stream, and so is an entry whose inflated size differs from its recorded size (a lying size is
//   damage, and callers test caps against it). Stored and deflated entries are read (deflated ones
//   with zlib, one inflater kept per archive for its next entry); an entry that needs a password
//   or uses another method fails to open (Kind::Open), told apart from a missing one
//   (Kind::NotFound). The central directory rules: the local header gives only the length of its
//   name and extra field, and sizes recorded after the data (a data descriptor) are not read.
// - Exhaustion is never a broken archive: every allocation is the core's own or the inflater's,
//   whose failures throw std::bad_alloc.
//
// Error texts are short descriptions without the entry name, worded as common ZIP tools word them
// ("Not a zip archive", "CRC error", "Zlib error: data error"); callers put them into their own
// messages ("Failed to read {}: {}").
//
//   auto budget = zip::DecompressionBudget::for_package(bytes.size());   // one per call
//   auto archive = zip::Archive::open(bytes, budget);
//   if (!archive) return fail("... not a valid zip archive: " + archive.error().message);
//   auto rels = archive->read_text("_rels/.rels", cap);                  // Kind::NotFound: absent
//   auto main = archive->open_entry("word/document.xml");
//   xml::Reader reader(*main);                                          // streamed, 8 KiB buffer
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "codecs/xml_reader.h"

namespace brevora::zip {

// Inflated bytes one call may produce across all the archives it opens.
class DecompressionBudget {
public:
    explicit DecompressionBudget(uint64_t limit_bytes) : limit_(limit_bytes) {}

    // The budget callers use: the larger of 1 GiB and 100 bytes per byte of the package
    // (limits::DECOMPRESSION_BUDGET_*).
    static DecompressionBudget for_package(size_t package_bytes);
    // The larger of limits::DECOMPRESSION_BUDGET_FLOOR_BYTES and `per_byte` bytes per byte of the
    // package, for readers whose own cap is tighter than the shared ratio.
    static DecompressionBudget for_package(size_t package_bytes, uint64_t per_byte);

    // Records `bytes` inflated bytes; false once more than the limit have been recorded.
    bool debit(uint64_t bytes) {
        used_ = bytes > std::numeric_limits<uint64_t>::max() - used_ ? std::numeric_limits<uint64_t>::max()
                                                                       : used_ + bytes;
        return used_ <= limit_;
    }
    bool spent() const { return used_ > limit_; }
    uint64_t limit() const { return limit_; }
    uint64_t used() const { return used_; }

    // "decompression budget of {limit} bytes exceeded".
    std::string exceeded_message() const;

private:
    uint64_t limit_;
    uint64_t used_ = 0;
};

// How entry names are matched.
enum class Names {
    Exact,  // bytes compared, case counts
    Parts,  // part names of an Office package: "\" read as "/", ASCII case ignored on a miss
};

struct Error {
    enum class Kind {
        NotZip,     // the buffer cannot be opened as an archive
        NotFound,   // no entry of that name or index
        Open,       // the entry cannot be opened: password needed, unsupported method, damaged header
        Read,       // inflate error, CRC mismatch, truncated data
        TooLarge,   // more bytes than the caller's cap
        Budget,     // the decompression budget is spent
        NotUtf8,    // read as text, the bytes are not valid UTF-8
    };
    Kind kind;
    std::string message;
};

// What the central directory records of an entry (not checked against the data).
struct EntryInfo {
    std::string_view name;   // raw bytes
    uint64_t size = 0;       // recorded uncompressed size
    uint64_t compressed_size = 0;
    uint16_t method = 0;     // 0 stored, 8 deflate, ...
    uint32_t crc = 0;
    bool encrypted = false;
    bool method_supported = true;

    bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

inline constexpr uint64_t NO_CAP = std::numeric_limits<uint64_t>::max();

// An entry being inflated; a pull source for xml::Reader. It must not outlive its Archive.
class EntryStream final : public xml::Source {
public:
    EntryStream(EntryStream&&) noexcept;
    EntryStream& operator=(EntryStream&&) noexcept;
    ~EntryStream() override;

    // Up to `size` inflated bytes, 0 at the end (after the CRC was checked), or the failure.
    Expected<size_t, Error> read_some(char* out, size_t size);
    // The xml::Source view of `read_some`: the failure as its message.
    Expected<size_t, std::string> read(char* out, size_t size) override;

private:
    friend class Archive;
    struct Inflater;
    struct InflaterSlot;
    EntryStream(std::string_view data, bool cut, DecompressionBudget* budget, uint64_t recorded_size, uint32_t crc)
        : data_(data), cut_(cut), budget_(budget), recorded_size_(recorded_size), expected_crc_(crc) {}
    // The next stored bytes, or the inflated bytes of a deflated entry.
    Expected<size_t, Error> copy_some(char* out, size_t size);
    Expected<size_t, Error> inflate_some(char* out, size_t size);
    void close() noexcept;

    std::string_view data_;  // the entry's stored or compressed bytes, as far as the buffer holds them
    size_t taken_ = 0;       // of data_
    bool cut_ = false;       // the recorded compressed size runs past the buffer
    DecompressionBudget* budget_;
    uint64_t recorded_size_;
    uint64_t produced_ = 0;
    uint32_t crc_ = 0;
    uint32_t expected_crc_;
    // Set when this stream inflates; given back to `slot_` (its archive's) when it ends.
    Inflater* inflater_ = nullptr;
    InflaterSlot* slot_ = nullptr;
};

class Archive {
public:
    // Opens `bytes` (borrowed: they must outlive the archive) drawing on `budget` (borrowed too).
    static Expected<Archive, Error> open(std::string_view bytes, DecompressionBudget& budget,
                                         Names names = Names::Exact);

    Archive(Archive&&) noexcept;
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    // Entries in central-directory order; `name` and `info` take an index below size() (past it
    // they throw std::out_of_range: a caller's bug, not bad input).
    size_t size() const { return name_ends_.size(); }
    std::string_view name(size_t index) const;
    // The first entry of exactly this name (bytes compared, case counts); under Names::Parts, when
    // there is none, the first whose name equals it but for ASCII case.
    std::optional<size_t> find(std::string_view name) const;
    // What the central directory records.
    EntryInfo info(size_t index) const;

    Expected<EntryStream, Error> open_entry(size_t index);
    Expected<EntryStream, Error> open_entry(std::string_view name);

    // The whole entry; with a cap, more than `cap` bytes fail with Kind::TooLarge (exactly `cap`
    // bytes are accepted), and no more than cap + 1 bytes are inflated.
    Expected<std::string, Error> read(size_t index, uint64_t cap = NO_CAP);
    Expected<std::string, Error> read(std::string_view name, uint64_t cap = NO_CAP);
    // As `read`, then Kind::NotUtf8 unless the bytes are valid UTF-8.
    Expected<std::string, Error> read_text(size_t index, uint64_t cap = NO_CAP);
    Expected<std::string, Error> read_text(std::string_view name, uint64_t cap = NO_CAP);
    // The whole entry of exactly this name, without a cap, or nothing when it is missing,
    // encrypted, damaged or cannot be inflated (the error is dropped). A directory entry gives an
    // empty buffer. A read refused because the budget is spent also gives nothing: callers that
    // must tell it apart test `budget().spent()`.
    std::optional<std::string> try_read(std::string_view name);

    DecompressionBudget& budget() const { return *budget_; }

private:
    // What the central directory records of an entry, beyond its name.
    struct Record {
        uint64_t local_header = 0;
        uint64_t compressed_size = 0;
        uint64_t size = 0;
        uint32_t crc = 0;
        uint16_t method = 0;
        uint16_t flags = 0;
    };
    Archive(std::string_view bytes, DecompressionBudget& budget);
    // Reads the directory the end record at `end_record` describes; false when it is not one.
    bool read_directory(size_t end_record, Error& why);
    // Reads `count` central headers from `size` bytes at `offset`, moving every local header's
    // offset by `shift`; false when they are not there.
    bool read_entries(uint64_t offset, uint64_t size, uint64_t count, bool zip64, uint64_t shift);
    void build_index(Names names);
    std::optional<size_t> find_folded(std::string_view name) const;
    std::string_view folded_name(size_t index) const;

    std::string_view bytes_;
    // The inflater the last deflated entry left for the next (behind a pointer: streams hold its
    // address while the archive moves).
    std::unique_ptr<EntryStream::InflaterSlot> spare_;
    DecompressionBudget* budget_;
    std::vector<Record> records_;
    std::string names_;               // every raw name, back to back
    std::vector<size_t> name_ends_;   // end of entry i's name in names_
    std::vector<size_t> by_name_;     // entry indexes sorted by name, ties in archive order
    bool fold_ = false;               // Names::Parts
    // Under Names::Parts, made by the first miss (one thread at a time, as for reads): every name
    // lower-cased (same offsets as names_) and the indexes sorted by it.
    mutable std::string folded_;
    mutable std::vector<size_t> by_folded_;
};

}  // namespace brevora::zip
