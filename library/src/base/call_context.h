// What one call carries from where it enters the core down to the readers and builders that need
// it: the size of the input it was given and the output budget sized on that input. Made once per
// call, at dispatch for bytes and by the path entry once the file is read, and passed down by
// reference; a reader whose insides need only the budget is handed the budget.
#pragma once

#include <cstdint>

#include "base/output_budget.h"

namespace brevora {

struct CallContext {
    // `input_bytes`: the document as the call was given it (a path call's whole file).
    explicit CallContext(uint64_t input_bytes) : input_bytes(input_bytes), output(input_bytes) {}
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;

    const uint64_t input_bytes;
    // The text the readers and block builders make from the input, counted as it is made. A stage
    // whose output grows with text an earlier stage made (windows over a document's paragraphs, a
    // book's records over its inflated chapters) sizes a budget of its own on that text.
    OutputBudget output;
};

}  // namespace brevora
