// Compound-file (OLE2) reader over memory, shared by the Word, PowerPoint, Excel 97-2003 and
// Outlook message readers.
//
// - `CompoundFile::open` reads the header (version 3 with 512-byte or version 4 with 4096-byte
//   sectors, 64-byte mini sectors, mini stream cutoff 4096; anything else is refused), the DIFAT,
//   the FAT and the directory, and indexes the directory tree. It fails, with an error text, only
//   when those cannot be read; damage further in (a storage's broken sibling tree, a broken mini
//   stream or mini-FAT, a stream's broken chain) shows when that part is used, so the rest of a
//   damaged file stays readable.
// - Paths are absolute and "/"-separated: "/" is the root storage, "/Storage/Stream" a stream in a
//   storage. A path that does not start with "/", or has an empty component ("//a", "/a/"), names
//   nothing. Names compare as the directory sorts them: shorter names first (in UTF-16 code
//   units), names of equal length by their code units upper-cased one by one, so lookups ignore
//   case ("/workbook" finds "Workbook"). Of two entries whose names compare equal the one listed
//   first (the lower directory entry) is found, whatever its kind.
// - `list` gives a storage's entries in that order, whatever order the file's sibling tree has.
// - Bounds: every chain stops at its end marker and fails on a free or reserved marker, a sector
//   past the file, a sector met twice, or more links than the file has sectors; a chain shorter
//   than its stream's size fails (links past the sectors the size needs are not followed, so a
//   chain longer than its stream reads); a size beyond what the file (or mini stream) holds is
//   refused before anything is allocated. Version 3 sizes keep their low 32 bits only. The
//   directory tree is walked with an explicit stack, every entry belonging to at most one
//   storage: a sibling loop, an entry that is its own child, or a child shared by two storages
//   makes that storage damaged (listing it, and lookups through it, fail).
// - Every byte `read` hands out is debited from a read allowance per opened file (a hostile file
//   can point many directory entries at one long chain); once spent, reads fail with Kind::Budget.
//
// The buffer is borrowed: it must outlive the CompoundFile. Error texts are short descriptions;
// callers put them into their own messages ("Failed to read WordDocument stream: {}").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace brevora::ole2 {

struct Error {
    enum class Kind {
        NotFound,   // no entry at the path (or the path is malformed)
        NotStream,  // the path names a storage where a stream was asked for, or the reverse
        Damaged,    // a chain, a size or the directory tree on the way is broken
        Budget,     // the file's read allowance is spent
    };
    Kind kind;
    std::string message;

    // The two kinds callers report as "cannot be opened" rather than "cannot be read".
    bool is_missing() const { return kind == Kind::NotFound || kind == Kind::NotStream; }
};

// One entry of a storage listing.
struct EntryInfo {
    std::string name;         // UTF-8 (unpaired surrogates become U+FFFD)
    bool is_storage = false;  // storage, or stream
    uint64_t size = 0;        // a stream's recorded size; 0 for a storage
};

// A stream found by `open_stream`; valid for the CompoundFile that gave it.
struct StreamRef {
    uint32_t entry = 0;
    uint64_t size = 0;  // recorded size (version 3 files: the low 32 bits, as written)
};

class CompoundFile {
public:
    // Reads the structure of `bytes` (borrowed). The error is a text such as
    // "not a compound file (bad signature)" or "FAT sector 7 lies past the end of the file".
    static Expected<CompoundFile, std::string> open(std::string_view bytes);

    // A moved-from CompoundFile may only be assigned to or destroyed.
    CompoundFile(CompoundFile&&) noexcept;
    CompoundFile& operator=(CompoundFile&&) noexcept;
    ~CompoundFile();

    // Whether the path names any entry (the root "/" included) / a stream. A path through a
    // damaged storage names nothing here.
    bool exists(std::string_view path) const;
    bool is_stream(std::string_view path) const;

    // The stream at the path: NotFound, NotStream (a storage), or Damaged (a storage on the way
    // has a broken tree).
    Expected<StreamRef, Error> open_stream(std::string_view path) const;
    // The stream's whole contents: Damaged (its chain or size is broken, or the mini stream that
    // holds it is) or Budget.
    Expected<std::string, Error> read(const StreamRef& stream);
    // The same contents without a copy where they lie in one piece in the file (a large stream
    // whose sectors follow each other, the usual layout): a view into the bytes given to `open`.
    // Otherwise they are copied into `storage` and the view is of it. Errors and debit as `read`.
    Expected<std::string_view, Error> view(const StreamRef& stream, std::string& storage);
    // open_stream, then read.
    Expected<std::string, Error> read_stream(std::string_view path);

    // The entries of the storage at the path, in the directory's sort order: NotFound,
    // NotStream (the path names a stream), or Damaged.
    Expected<std::vector<EntryInfo>, Error> list(std::string_view storage_path) const;

    uint16_t major_version() const;
    uint32_t sector_size() const;

private:
    struct Impl;
    explicit CompoundFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Whether the bytes are a compound file holding the streams "/EncryptionInfo" and
// "/EncryptedPackage": the form a password-protected Office Open XML package is saved in.
bool is_encrypted_package(std::string_view bytes);

}  // namespace brevora::ole2
