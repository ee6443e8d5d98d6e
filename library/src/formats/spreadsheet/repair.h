// Workbook package repair before the workbook reader sees the bytes. Two packages are mended:
// an OpenDocument spreadsheet without a usable "mimetype" entry, and an OOXML workbook whose
// xl/workbook.xml lists sheets that are not worksheets (chart, dialog and macro sheets).
//
// Only our own reader reads the repaired package, so nothing is rebuilt: the repair gives the
// reader a `Package` over the borrowed bytes whose overlay holds the rewritten xl/workbook.xml
// or the missing "mimetype" entry. The package also keeps the archive the repair opened and the
// parts it read, so that the reader opens and inflates nothing twice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/spreadsheet/reader/workbook.h"
#include "codecs/zip_archive.h"

namespace brevora::spreadsheet::repair {

// The workbook part with every "<sheet " element whose r:id (or id) is not a worksheet
// relationship left out; nothing when no element would be dropped, none would be kept, or the
// package or its workbook part cannot be read. Plain text matching, case-sensitive, nothing
// unescaped: a "<sheet" followed by a tab, or written with a prefix, is not recognised.
std::optional<std::string> repair_ooxml_workbook_part(reader::Package& package);

// An entry read whole as UTF-8 text; nothing when missing, unreadable or not valid UTF-8.
std::optional<std::string> read_entry(zip::Archive& archive, std::string_view name);

// The raw value of the first `name="` in the element text, up to the next double quote.
std::optional<std::string_view> attr(std::string_view element, std::string_view name);

}  // namespace brevora::spreadsheet::repair
