// The workbook reader: sheet names and cell grids of the seven spreadsheet kinds, over a byte
// buffer. Detection tries the Excel 97-2003, OOXML, binary OOXML and OpenDocument readers in that
// order. Every error text starts with its reader's kind: "Xls error: ", "Xlsx error: ",
// "Xlsb error: " or "Ods error: ".
//
// The buffer is borrowed through a `Package`, which may also carry an overlay: entries that take
// the place of (or are added to) the archive's own, so a repaired package needs no rebuilt archive.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/spreadsheet/reader/cell.h"
#include "base/expected.h"
#include "base/output_budget.h"
#include "base/result.h"
#include "codecs/opc/rels.h"
#include "codecs/zip_archive.h"

namespace brevora::spreadsheet::reader {

using opc::Relationships;
using opc::SheetRef;

enum class Kind { Xls, Xlsx, Xlsb, Ods };

// "Xls error: ", ...: the prefix of every failure message of that kind's reader.
std::string_view error_prefix(Kind kind);

// The bytes a reader is handed: the file (borrowed) and entries that replace or add to its own.
struct Package {
    std::string_view bytes;
    std::map<std::string, std::string, std::less<>> overlay;
    // Shared by every archive opened over this package; made on first use when not given.
    std::shared_ptr<zip::DecompressionBudget> budget;
    // The archive over `bytes`, drawing on `budget`, when the repair already opened it, and the
    // entries it read whole there. The reader reads such an entry from here once, drawing its size
    // from the budget as inflating it again would, so what a package may inflate stays the same.
    std::shared_ptr<zip::Archive> archive;
    std::map<std::string, std::string, std::less<>> inflated;

    // What a reader may hold of the text of one table (the shared strings, or one sheet's own
    // cells): the output budget of the package as stored, so text inflated from little fails as
    // it is read rather than after it was copied into cells.
    OutputBudget table_text_budget() const { return OutputBudget(bytes.size()); }

    zip::DecompressionBudget& budget_ref();
};

// A ZIP archive over a package: entries of the overlay first, then the archive's own.
class PackageArchive {
public:
    static Expected<PackageArchive, std::string> open(Package& package);
    bool has(std::string_view name) const;
    // The whole entry (an overlay entry as given); Kind::NotFound when there is none.
    Expected<std::string, zip::Error> read(std::string_view name, uint64_t cap = zip::NO_CAP);
    zip::Archive& archive() { return *archive_; }
    const std::map<std::string, std::string, std::less<>>& overlay() const { return *overlay_; }

private:
    std::shared_ptr<zip::Archive> archive_;
    const std::map<std::string, std::string, std::less<>>* overlay_ = nullptr;
    std::map<std::string, std::string, std::less<>>* inflated_ = nullptr;
};

// A ZIP workbook opened up to its workbook part: the package pinned (the archive points into it),
// the archive over it, and the workbook part read whole.
struct OpenedZipWorkbook {
    std::unique_ptr<Package> package;
    PackageArchive archive;
    std::string workbook_part;
};

// Fails under the kind's prefix when the bytes are an encrypted package or no ZIP archive, or
// when the workbook part is missing or unreadable.
Result<OpenedZipWorkbook> open_zip_workbook(Package package, Kind kind, std::string_view workbook_part);

class Workbook {
public:
    virtual ~Workbook() = default;
    virtual Kind kind() const = 0;
    // Sheet names in workbook order (hidden sheets included).
    const std::vector<std::string>& sheet_names() const { return names_; }
    // The named sheet's cells, or why they cannot be read.
    virtual Result<CellGrid> grid(std::string_view name) = 0;

protected:
    std::vector<std::string> names_;
};

// An OOXML or binary workbook: the pinned package and its archive, the sheets with the workbook's
// relationships, and the shared strings and styles read once, at the first sheet read.
class ZipWorkbook : public Workbook {
public:
    Result<CellGrid> grid(std::string_view name) final;
    // Takes the pinned package and the archive of an opened workbook; its workbook part stays there.
    void adopt(OpenedZipWorkbook& opened);
    // The workbook's relationships from that part, where it is there and readable.
    void read_rels(std::string_view rels_part);

    std::unique_ptr<Package> package;
    std::optional<PackageArchive> archive;
    std::vector<SheetRef> sheets;
    Relationships rels;
    bool date1904 = false;

protected:
    // Shared strings and styles; a later call gives the first call's outcome.
    virtual std::optional<ChunkError> load_shared() = 0;
    virtual Result<CellGrid> read_sheet(const std::string& part) = 0;

    struct SharedParts {
        std::string styles, strings;
    };
    // The styles and shared-strings parts the relationships name, else the given defaults.
    SharedParts shared_parts(std::string styles, std::string strings) const;

    bool shared_loaded_ = false;
    std::optional<ChunkError> shared_error_;
    std::shared_ptr<StringArena> strings_ = std::make_shared<StringArena>();
};

using WorkbookPtr = std::unique_ptr<Workbook>;

// Tries each kind in detection order and opens the package with the first that accepts it.
Result<WorkbookPtr> open_workbook(Package package);
// Opens the package as one kind.
Result<WorkbookPtr> open_as(Kind kind, Package package);

// Per-kind openers (reader files).
Result<WorkbookPtr> open_ooxml(Package package);
Result<WorkbookPtr> open_ods(Package package);
Result<WorkbookPtr> open_xls(Package package);
Result<WorkbookPtr> open_xlsb(Package package);

// The message a compound file holding an encrypted OOXML workbook (EncryptionInfo and
// EncryptedPackage streams) fails with, under the given kind's prefix; nothing for other bytes.
std::optional<ChunkError> encrypted_package_error(std::string_view bytes, Kind kind);

// Whether the bytes start as a compound file / a ZIP archive.
bool looks_like_ole2(std::string_view bytes);
bool looks_like_zip(std::string_view bytes);

}  // namespace brevora::spreadsheet::reader
