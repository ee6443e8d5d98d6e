// Excel 97-2003 and binary OOXML workbooks: recognised by their signatures only, so detection
// and error texts already name them; their record readers come later.
#include "formats/xlsx/reader/workbook.h"
#include "platform/ole2.h"

namespace brevora::xlsx::reader {

Expected<WorkbookPtr, ReadError> open_xls(Package package) {
    auto cf = ole2::CompoundFile::open(package.bytes);
    if (!cf) return ReadError{std::string(error_prefix(Kind::Xls)) + cf.error()};
    if (!cf->is_stream("/Workbook") && !cf->is_stream("/Book"))
        return ReadError{std::string(error_prefix(Kind::Xls)) + "no Workbook stream in the compound file"};
    return ReadError{std::string(error_prefix(Kind::Xls)) + "Excel 97-2003 workbooks are not supported yet"};
}

Expected<WorkbookPtr, ReadError> open_xlsb(Package package) {
    const std::string prefix(error_prefix(Kind::Xlsb));
    auto arch = PackageArchive::open(package);
    if (!arch) return ReadError{prefix + "not a ZIP package: " + arch.error()};
    if (!arch->has("xl/workbook.bin")) return ReadError{prefix + "the package has no xl/workbook.bin"};
    return ReadError{prefix + "binary workbooks are not supported yet"};
}

}  // namespace brevora::xlsx::reader
