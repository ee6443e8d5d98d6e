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
#include "codecs/json_reader/json_reader.h"
#include "text/blocks/markdown/block.h"

namespace brevora::ipynb::extract {

struct IpynbDoc {
    std::string markdown;  // trimmed at both ends
    // Where each fenced block the reader wrote (a code cell's source, a fenced output) lies in
    // `markdown`: [begin, end) from its opening backticks to its closing ones, in order.
    std::vector<std::pair<size_t, size_t>> fences;
    ImageList images;      // attachment and output pictures in the order met; names may repeat
    // Whether the pictures are decoded into `images`; when not, `images` stays empty and each
    // picture is only checked, so that the Markdown names it all the same.
    bool keep_pictures = true;
    std::optional<std::string> language;
    std::optional<std::string> kernel;
    std::optional<std::string> nbformat;  // "{major}.{minor}" from their compact JSON texts
    uint64_t cell_count = 0;
    uint64_t code_cell_count = 0;
    uint64_t markdown_cell_count = 0;
};

// The notebook, or "Not a valid .ipynb (JSON) file: {description}"; its pictures decoded when
// `keep_pictures`.
std::variant<IpynbDoc, std::string> extract(ByteView data, bool keep_pictures = true);

// The entries of an object in N slots, as entries_where finds them.
template <size_t N>
class Entries {
public:
    explicit Entries(json_reader::Value obj) : obj_(obj) {}
    // Whether an entry went to slot k.
    bool has(size_t k) const { return at_[k] != 0; }
    // The value of slot k's entry; a null value when there is none.
    json_reader::Value operator[](size_t k) const { return at_[k] ? obj_.value(at_[k] - 1) : json_reader::Value(); }
    void put(size_t k, size_t entry) {
        if (k < N && at_[k] == 0) at_[k] = static_cast<uint32_t>(entry + 1);
    }

private:
    json_reader::Value obj_;
    // Each slot's entry, counted from 1 (0: none; objects count their entries in 32 bits). Small
    // words: an array of optional values is cleared as a block and read back wider than written,
    // which stalls a writer that looks at every cell.
    std::array<uint32_t, N> at_{};
};

// An object's entries in N slots: `which(key)` names the slot of an entry, or N for none. A slot
// holds its first entry, the one Value::find gives; a value that is no object fills none. One pass
// over the keys instead of a search per key.
template <size_t N, typename Which>
Entries<N> entries_where(json_reader::Value obj, Which which) {
    Entries<N> found(obj);
    if (!obj.is_object()) return found;
    for (size_t i = 0; i < obj.size(); ++i) found.put(which(obj.key(i)), i);
    return found;
}

// A string as it is; an array's string elements run together; anything else is empty.
std::string join_source(json_reader::Value v);

// Over 4000 characters: the first 4000, a line feed and "…[output truncated]".
std::string cap(std::string_view text);

// A fenced block written in two steps, so that its body can be written in place: open_fence
// appends "```{info}\n"; close_fence appends "\n```\n\n" (both fences made longer when the body
// holds three backticks) and notes where the block lies, or takes the opening line back when
// nothing was written after it.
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
