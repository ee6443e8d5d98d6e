// Jupyter notebooks to Markdown. Markdown cells are kept as they are, code cells become fenced
// blocks followed by their outputs, heading cells (the older worksheets layout) become "#" lines,
// and pictures (Markdown cell attachments, "image/png" outputs) become named pictures. Both the
// top-level "cells" layout and the older "worksheets" one are read. Every lookup of a key finds
// nothing in a value that is not an object, so any valid JSON reads as some notebook.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/chunk.h"
#include "platform/json_reader.h"
#include "text/blocks/markdown/block.h"

namespace brevora::ipynb::extract {

struct IpynbDoc {
    std::string markdown;  // trimmed at both ends
    // Where each fenced block the reader wrote (a code cell's source, a fenced output) lies in
    // `markdown`: [begin, end) from its opening backticks to its closing ones, in order.
    std::vector<std::pair<size_t, size_t>> fences;
    ImageList images;      // attachment and output pictures in the order met; names may repeat
    std::optional<std::string> language;
    std::optional<std::string> kernel;
    std::optional<std::string> nbformat;  // "{major}.{minor}" from their compact JSON texts
    uint64_t cell_count = 0;
    uint64_t code_cell_count = 0;
    uint64_t markdown_cell_count = 0;
};

// The notebook, or "Not a valid .ipynb (JSON) file: {description}".
std::variant<IpynbDoc, std::string> extract(ByteView data);

// The values of an object's entries in N slots: `which(key)` names the slot of an entry's value,
// or N for none. A slot holds its first entry's value, the one Value::find gives; slots of no
// entry, and all of them for a value that is no object, hold nothing. One pass over the keys
// instead of a search per key.
template <size_t N, typename Which>
std::array<std::optional<json_reader::Value>, N> entries_where(json_reader::Value obj, Which which) {
    std::array<std::optional<json_reader::Value>, N> found;
    if (!obj.is_object()) return found;
    for (size_t i = 0; i < obj.size(); ++i) {
        const size_t k = which(obj.key(i));
        if (k < N && !found[k]) found[k] = obj.value(i);
    }
    return found;
}

// A string as it is; an array's string elements run together; anything else is empty.
std::string join_source(json_reader::Value v);

// Over 4000 characters: the first 4000, a line feed and "…[output truncated]".
std::string cap(std::string_view text);

// A fenced block written in two steps, so that its body can be written in place: open_fence
// appends "```{info}\n"; close_fence appends "\n```\n\n" and notes where the block lies, or takes
// the opening line back when nothing was written after it.
struct OpenFence {
    size_t begin;  // where the opening backticks are
    size_t body;   // where the body starts
};
OpenFence open_fence(IpynbDoc& doc, std::string_view info);
void close_fence(IpynbDoc& doc, OpenFence fence);

// Appends the Markdown of a code cell's "outputs" to the document, and its decoded pictures to its
// images; `picture_counter` numbers the "output_image_{n}.png" names across the notebook.
void render_outputs(json_reader::Value outputs, IpynbDoc& doc, uint64_t& picture_counter);

// The blocks of doc.markdown exactly as text::markdown::parse_blocks_from(doc.markdown, 0) gives them,
// found without parsing the fenced blocks the reader wrote (only the text between them is parsed).
// None when a fence or a comment in that text reads on past it.
std::optional<std::vector<text::markdown::MdBlock>> known_blocks(const IpynbDoc& doc);

}  // namespace brevora::ipynb::extract
