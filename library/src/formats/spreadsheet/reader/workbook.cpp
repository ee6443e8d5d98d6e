/*
 * Opens a spreadsheet package as one of the workbook kinds and serves the parts and sheets of the
 * ZIP-based ones. open_workbook tries the readers in turn; a ZIP reader can go through
 * open_zip_workbook, whose result adopt moves into the workbook. Part reads then pass through
 * PackageArchive, which looks in the overlay, then in entries already inflated, then in the
 * archive itself. A sheet read resolves the name through the relationships and loads the shared
 * tables before the cells, so read_rels has to come before the first grid call.
 */
#include "formats/spreadsheet/reader/workbook.h"

#include "codecs/ole2/ole2.h"

namespace brevora::spreadsheet::reader {

using opc::parse_rels;
using opc::sheet_part;

std::string_view error_prefix(Kind kind) {
    switch (kind) {
        case Kind::Xls: return "Xls error: ";
        case Kind::Xlsx: return "Xlsx error: ";
        case Kind::Xlsb: return "Xlsb error: ";
        case Kind::Ods: return "Ods error: ";
    }
    return "";
}

// The limit derives from the stored size. Copies of a Package taken after this call share the one
// budget; a copy taken earlier without a budget makes its own.
zip::DecompressionBudget& Package::budget_ref() {
    if (!budget) budget = std::make_shared<zip::DecompressionBudget>(zip::DecompressionBudget::for_package(bytes.size()));
    return *budget;
}

Expected<PackageArchive, std::string> PackageArchive::open(Package& package) {
    PackageArchive p;
    if (package.archive) {
        p.archive_ = package.archive;
    } else {
        auto a = zip::Archive::open(package.bytes, package.budget_ref(), zip::Names::Parts);
        if (!a) return std::string(a.error().message);
        p.archive_ = std::make_shared<zip::Archive>(std::move(a).value());
    }
    // These point into the caller's Package, which must therefore outlive this object and stay at
    // the same address.
    p.overlay_ = &package.overlay;
    p.inflated_ = &package.inflated;
    return p;
}

Result<OpenedZipWorkbook> open_zip_workbook(Package package, Kind kind, std::string_view workbook_part) {
    // Comes before the ZIP open because an encrypted workbook is a compound file and would
    // otherwise be reported as not being a ZIP package.
    if (auto enc = encrypted_package_error(package.bytes, kind)) return *enc;
    const std::string prefix(error_prefix(kind));
    // Moved to the heap before the archive is opened: later moves pass on only the unique_ptr, so
    // the archive's pointers into the Package stay valid.
    auto pinned = std::make_unique<Package>(std::move(package));
    auto arch = PackageArchive::open(*pinned);
    if (!arch) return ChunkError{prefix + "not a ZIP package: " + arch.error()};
    auto main = arch->read(workbook_part);
    if (!main) {
        if (main.error().kind == zip::Error::Kind::NotFound)
            return ChunkError{prefix + "the package has no " + std::string(workbook_part)};
        return ChunkError{prefix + std::string(workbook_part) + ": " + main.error().message};
    }
    return OpenedZipWorkbook{std::move(pinned), std::move(arch).value(), std::move(main).value()};
}

Result<CellGrid> ZipWorkbook::grid(std::string_view name) {
    std::string why;
    const std::string* part = sheet_part(sheets, rels, name, why);
    if (!part) return ChunkError{std::string(error_prefix(kind())) + why};
    // Runs after the name lookup, so an unknown sheet name fails without loading the shared
    // tables.
    if (auto err = load_shared()) return *err;
    return read_sheet(*part);
}

void ZipWorkbook::adopt(OpenedZipWorkbook& opened) {
    package = std::move(opened.package);
    archive.emplace(std::move(opened.archive));
}

void ZipWorkbook::read_rels(std::string_view rels_part) {
    auto text = archive->read(rels_part);
    if (text) parse_rels(*text, "xl", rels);
}

ZipWorkbook::SharedParts ZipWorkbook::shared_parts(std::string styles, std::string strings) const {
    SharedParts out{std::move(styles), std::move(strings)};
    // Matching by suffix accepts a type whatever namespace precedes it. If several relationships
    // match, the last one visited wins.
    for (const auto& [id, rel] : rels) {
        if (rel.type.ends_with("/styles")) out.styles = rel.target;
        else if (rel.type.ends_with("/sharedStrings")) out.strings = rel.target;
    }
    return out;
}

bool PackageArchive::has(std::string_view name) const {
    return overlay_->count(name) > 0 || archive_->find(name).has_value();
}

Expected<std::string, zip::Error> PackageArchive::read(std::string_view name, uint64_t cap) {
    auto it = overlay_->find(name);
    if (it != overlay_->end()) {
        // The cap is inclusive: with a cap of 10, an entry of 10 bytes is returned and one of 11
        // refused. Overlay entries draw nothing from the budget.
        if (it->second.size() > cap) return zip::Error{zip::Error::Kind::TooLarge, "entry too large"};
        return std::string(it->second);
    }
    if (auto kept = inflated_->find(name); kept != inflated_->end() && cap == zip::NO_CAP) {
        // As reading it again: refused once the budget is spent or would be by its size.
        zip::DecompressionBudget& budget = archive_->budget();
        if (budget.spent() || !budget.debit(kept->second.size()))
            return zip::Error{zip::Error::Kind::Budget, budget.exceeded_message()};
        // Moved out rather than copied, so a second read of the same name inflates it from the
        // archive.
        std::string text = std::move(kept->second);
        inflated_->erase(kept);
        return text;
    }
    return archive_->read(name, cap);
}

bool looks_like_ole2(std::string_view b) {
    static constexpr unsigned char sig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (b.size() < sizeof sig) return false;
    // The cast matters where char is signed: 0xD0 would otherwise compare as -48 against 208 and
    // never match.
    for (size_t i = 0; i < sizeof sig; ++i)
        if (static_cast<unsigned char>(b[i]) != sig[i]) return false;
    return true;
}

bool looks_like_zip(std::string_view b) { return b.size() >= 4 && b.substr(0, 2) == "PK"; }

Result<WorkbookPtr> open_as(Kind kind, Package package) {
    switch (kind) {
        case Kind::Xls: return open_xls(std::move(package));
        case Kind::Xlsx: return open_ooxml(std::move(package));
        case Kind::Xlsb: return open_xlsb(std::move(package));
        case Kind::Ods: return open_ods(std::move(package));
    }
    return ChunkError{"unknown workbook kind"};
}

Result<WorkbookPtr> open_workbook(Package package) {
    // Each reader refuses what is not its own cheaply (a signature, a missing main part), so
    // trying them in order costs one archive open per ZIP reader at most.
    const bool ole2 = looks_like_ole2(package.bytes);
    for (Kind k : {Kind::Xls, Kind::Xlsx, Kind::Xlsb, Kind::Ods}) {
        // The compound-file reader refuses anything without its signature: not worth a copy of
        // the package.
        if (k == Kind::Xls && !ole2) continue;
        // Each try gets its own copy, since reading takes entries out of `inflated` and a failed
        // try would leave fewer for the next.
        auto r = open_as(k, package);
        if (r) return r;
        // A package that is clearly of this kind reports this kind's failure.
        if (k == Kind::Xls) return r;
    }
    if (!looks_like_ole2(package.bytes) && !looks_like_zip(package.bytes))
        return ChunkError{"unrecognised spreadsheet format (neither a compound file nor a ZIP package)"};
    // A ZIP package none of the readers accepted: say what each main part lookup found.
    auto arch = PackageArchive::open(package);
    if (!arch) return ChunkError{"unrecognised spreadsheet format: " + arch.error()};
    // Opened again so that the caller gets this reader's own error, which the loop above dropped.
    if (arch->has("xl/workbook.xml")) return open_ooxml(package);
    if (arch->has("xl/workbook.bin")) return open_xlsb(package);
    if (arch->has("content.xml") || arch->has("mimetype")) return open_ods(package);
    return ChunkError{"unrecognised spreadsheet format: the package holds no workbook part"};
}

}  // namespace brevora::spreadsheet::reader
