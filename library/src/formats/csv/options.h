// A CSV or TSV call's arguments as one value, read once where the call enters the core.
#pragma once

#include "modes/row_options.h"

namespace brevora::csv {

// The mode and sizes, and how the table is read and written.
using Options = modes::TableOptions;

}  // namespace brevora::csv
