// The table step's entry points and the joining of run-on lines, shared by the files that turn
// lines into blocks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/layout/lines.h"

namespace brevora::pdf {

// A column of a table: the extent its cells' text takes across the rows.
struct Column {
    float x0, x1;
};

// Joins `next`, the text of the line after, onto `last`; true when a word broken by a hyphen was
// joined.
bool run_on(std::string& last, std::string_view next);

// The cells of a table's lines `ls`, one row per line but for the lines `wrapped` marks, which
// carry on the row above.
std::vector<std::vector<std::string>> rows_of(const std::vector<const Line*>& ls, const std::vector<Column>& cols,
                                              const std::vector<char>& wrapped, bool by_runs);
// End of the table run from i, and whether it makes a table.
bool table_at(const std::vector<Line>& lines, size_t i, size_t& end, std::vector<Column>* cols,
              std::vector<char>* wrapped = nullptr, bool* by_runs = nullptr);

}  // namespace brevora::pdf
