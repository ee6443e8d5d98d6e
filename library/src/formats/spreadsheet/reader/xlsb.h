// Binary OOXML workbooks (.xlsb): the records of xl/workbook.bin, its relationships, the shared
// strings and styles parts, and each sheet part, read through a pull buffer.
//
// A record is a type of one or two varint bytes and a size of one to four; a size above 2^28 or
// past the end of its part, and a string or count larger than the bytes left in its record, fail
// with the record's offset.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/spreadsheet/reader/workbook.h"

namespace brevora::spreadsheet::reader {

// (sheet name, relationship id) of every sheet record of a workbook.bin part, in order; the
// records read before any damage.
std::vector<std::pair<std::string, std::string>> xlsb_sheet_records(std::string_view workbook_bin);

}  // namespace brevora::spreadsheet::reader
