// A spreadsheet call's arguments as one value, read once where the call enters the core.
#pragma once

#include "modes/row_options.h"

namespace brevora::spreadsheet {

using SheetOptions = modes::SheetOptions;
// The mode and sizes, the characters per chunk of the sheet, table and page modes, and the sheet
// options.
using Options = modes::WorkbookOptions;

}  // namespace brevora::spreadsheet
