/*
 * Turns the model of one slide into Markdown text. Both public slide functions go through
 * render_slide and differ just in the callback that names a picture: one gives no name, the other
 * looks the relationship id up and asks the picture store. render_slide walks the blocks once,
 * keeping the list numbers and whether a list is still open, and each piece ends with its own line
 * breaks, so the surplus is cut at the very end.
 */
#include "formats/pptx/markdown/render.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "codecs/unicode.h"

namespace brevora::pptx {

namespace {

// An unescaped "|" would end the cell and a line break would end the row: "a|b", a newline and "c"
// become "a\|b c".
void append_cell(std::string& out, std::string_view cell) {
    for (char c : cell) {
        if (c == '|') out.append("\\|");
        else if (c == '\n' || c == '\r') out.push_back(' ');
        else out.push_back(c);
    }
}

// `picture` gives the Markdown of a Picture block (its placeholder when it returns nothing).
template <typename PictureText>
std::string render_slide(uint64_t slide_number, const SlideMarkdownContent& slide, PictureText&& picture) {
    std::string out = slide.title ? fmt::format("## Slide {}: {}\n\n", slide_number, unicode::trim(*slide.title))
                                  : fmt::format("## Slide {}\n\n", slide_number);
    // Ordered items at levels 0, 0, 1, 0 are numbered 1, 2, 1, 3, since each level keeps its own
    // count.
    std::map<uint8_t, uint64_t> numbers;  // level -> last number written there
    bool after_list = false;
    for (const SlideBlock& b : slide.blocks) {
        if (b.kind == SlideBlockKind::ListItem) {
            const std::string indent(size_t{2} * b.level, ' ');
            if (b.ordered) {
                fmt::format_to(std::back_inserter(out), "{}{}. {}\n", indent, ++numbers[b.level], b.text);
            } else {
                // A bullet ends the numbering at its own level, so the next ordered item there
                // starts again at 1.
                numbers.erase(b.level);
                fmt::format_to(std::back_inserter(out), "{}- {}\n", indent, b.text);
            }
            after_list = true;
            continue;
        }
        // List items end in a single line break; this adds the blank line that separates the list
        // from the next block.
        if (after_list) out.push_back('\n');
        // Any block that is not a list item restarts the numbering, even a blank paragraph that
        // writes nothing.
        numbers.clear();
        after_list = false;
        switch (b.kind) {
            case SlideBlockKind::Paragraph:
                if (std::string_view t = unicode::trim(b.text); !t.empty()) fmt::format_to(std::back_inserter(out), "{}\n\n", t);
                break;
            case SlideBlockKind::Table:
                if (std::string t = render_table_md(b.rows, b.header); !t.empty()) out.append(t).append("\n\n");
                break;
            case SlideBlockKind::Picture:
                if (auto name = picture(b)) fmt::format_to(std::back_inserter(out), "![]({})\n\n", *name);
                else out.append(b.text).append("\n\n");
                break;
            case SlideBlockKind::ListItem: break;
        }
    }
    if (slide.notes) {
        std::string notes(unicode::trim(*slide.notes));
        if (!notes.empty()) {
            if (after_list) out.push_back('\n');
            // The notes must stay on one line to remain inside the quote and its bold label.
            std::replace(notes.begin(), notes.end(), '\n', ' ');
            fmt::format_to(std::back_inserter(out), "> **Notes:** {}\n\n", notes);
        }
    }
    out.resize(unicode::trim_end(out).size());
    return out;
}

}  // namespace

std::string render_table_md(const std::vector<std::vector<std::string>>& rows, bool header_row) {
    size_t columns = 0;
    // The widest row sets the width and shorter rows get empty cells: {a, b} and {c} give "| a | b
    // |" and "| c |  |".
    for (const auto& row : rows) columns = std::max(columns, row.size());
    if (columns == 0) return {};
    const bool separator = header_row && rows.size() >= 2;
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
        out.push_back('|');
        for (size_t c = 0; c < columns; ++c) {
            out.push_back(' ');
            if (c < rows[r].size()) append_cell(out, rows[r][c]);
            out.append(" |");
        }
        out.push_back('\n');
        if (r == 0 && separator) {
            out.push_back('|');
            for (size_t c = 0; c < columns; ++c) out.append(" --- |");
            out.push_back('\n');
        }
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string slide_to_markdown(uint64_t slide_number, const SlideMarkdownContent& slide) {
    return render_slide(slide_number, slide, [](const SlideBlock&) { return std::optional<std::string>(); });
}

std::string slide_to_markdown_with_images(uint64_t slide_number, const SlideMarkdownContent& slide,
                                          const md_rels::PictureTargets& picture_targets, PictureStore& pictures) {
    return render_slide(slide_number, slide, [&](const SlideBlock& b) -> std::optional<std::string> {
        // Without a picture id, or with an id that has no target, the block falls back to its
        // placeholder text.
        if (!b.image) return std::nullopt;
        auto it = picture_targets.find(*b.image);
        if (it == picture_targets.end()) return std::nullopt;
        return pictures.name_of(it->second);
    });
}

}  // namespace brevora::pptx
