/*
 * Renders a parsed table either as a Markdown table or as one line, with rows parted by "; " and
 * cells by " | ". Both forms write their cells through the same helper.
 */
#include "formats/docx/table_render.h"

#include <algorithm>

namespace brevora::docx {

namespace {

void append_cell(std::string& out, const std::string& text, bool escape_bar) {
    for (char c : text) {
        // A row has to stay on one line, so a line break in a cell becomes a space.
        if (c == '\n' || c == '\r') out.push_back(' ');
        else if (c == '|' && escape_bar) out.append("\\|");
        else out.push_back(c);
    }
}

}  // namespace

std::string render_table_markdown(const TableState& table) {
    size_t width = 0;
    // The widest row sets the column count; shorter rows are filled up with empty cells.
    for (const auto& r : table.rows) width = std::max(width, r.size());
    if (table.rows.empty() || width == 0) return {};
    size_t headers = 0;
    while (headers < table.rows.size() && headers < table.header_rows.size() && table.header_rows[headers]) ++headers;
    // With no marked header the first of several rows serves as one; a single row gets no
    // separator.
    if (headers == 0) headers = table.rows.size() >= 2 ? 1 : 0;
    std::string out;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const auto& r = table.rows[i];
        out.push_back('|');
        for (size_t c = 0; c < width; ++c) {
            out.push_back(' ');
            if (c < r.size()) append_cell(out, r[c], true);
            out.append(" |");
        }
        out.push_back('\n');
        // The separator follows the last header row, and is left out when the headers take up the
        // whole table.
        if (i + 1 == headers && headers < table.rows.size()) {
            out.push_back('|');
            for (size_t c = 0; c < width; ++c) out.append(" --- |");
            out.push_back('\n');
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string render_table_inline(const TableState& table) {
    std::string out;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        if (i) out.append("; ");
        const auto& r = table.rows[i];
        for (size_t c = 0; c < r.size(); ++c) {
            if (c) out.append(" | ");
            append_cell(out, r[c], false);
        }
    }
    return out;
}

}  // namespace brevora::docx
