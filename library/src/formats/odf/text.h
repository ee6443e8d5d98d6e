// OpenDocument content.xml to Markdown: one pull pass over the text, gathering finished blocks
// (paragraphs, headings, list items, pictures, pipe tables, slide headings and notes) in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "base/output_budget.h"
#include "codecs/xml_reader.h"

namespace brevora::odf::text {

struct Rendered {
    std::string markdown;
    uint64_t slide_count = 0;  // draw:page elements of a presentation; 0 for a text document
};

// The walk. `picture_names` maps a picture's file name to its picture name, `formulas` an embedded
// object's name (object_name) to its formula written on one line. Failures:
// "ODF content.xml is malformed at byte {}: {}", "ODF content.xml ends with {} unclosed
// element(s) at byte {}: the document is truncated", "ODF content.xml expands beyond {} bytes of
// Markdown", or `output`'s message once the blocks, a record's cost each, pass it.
// Positions are byte offsets in `content`.
Expected<Rendered, std::string> content_to_markdown(std::string_view content, bool is_presentation,
                                                    const std::map<std::string, std::string>& picture_names,
                                                    const std::map<std::string, std::string>& formulas,
                                                    OutputBudget& output);
// As above, with the budget of `content`'s own size.
Expected<Rendered, std::string> content_to_markdown(std::string_view content, bool is_presentation,
                                                    const std::map<std::string, std::string>& picture_names);

// An embedded object's folder in the package from its link: "./Object 1" and "Formula-0/" name
// "Object 1" and "Formula-0".
std::string object_name(std::string_view href);

// The decoded value of the first well-formed attribute whose local name equals that of `name`.
std::optional<std::string> attr(const xml::Event& element, std::string_view name);

// The "table:number-columns-repeated" count: 1 when absent, unparsable or 0; at most the cap.
uint64_t cell_repeat(const xml::Event& element);

// One open table of the walk.
struct TableState {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    uint64_t repeat = 0;
    uint64_t pending_empty = 0;
    bool in_cell = false;

    // Adds a cell (empty ones are deferred until a non-empty one follows). Returns the bytes of
    // text added to the row.
    uint64_t push_cell(const std::string& text, uint64_t repeat_count);
    // Finishes the row: a row without a non-empty cell is dropped, trailing empties are capped.
    void end_row();
};

// A finished table: the pipe table of an outermost one (empty when it has no rows).
std::string render_pipe_table(const std::vector<std::vector<std::string>>& rows);
// The bytes render_pipe_table would produce, computed without building it.
uint64_t pipe_table_size(const std::vector<std::vector<std::string>>& rows);
// A table nested in a cell: cells joined with " | ", rows with "; ".
std::string nested_table_line(const std::vector<std::vector<std::string>>& rows);

}  // namespace brevora::odf::text
