// Excel 97-2003 workbooks: the BIFF8 records of a compound file's "Workbook" stream; Excel 5.0
// and 95 workbooks too, the BIFF5 records of its "Book" stream (8-bit text in the workbook's code
// page, no shared strings).
//
// Opening reads the workbook globals (sheet list, shared strings, cell formats, the 1904 flag);
// each sheet's substream is read when its grid is asked for. Every record length is checked
// against the stream, and every string or array count against the bytes left in its record and
// the CONTINUE records after it, before anything is read or allocated.
#pragma once

#include <string_view>

#include "formats/spreadsheet/reader/workbook.h"

namespace brevora::spreadsheet::reader {

// Opens a Workbook stream (already taken out of its compound file) as a workbook.
Result<WorkbookPtr> open_biff8_stream(std::string stream);

}  // namespace brevora::spreadsheet::reader
