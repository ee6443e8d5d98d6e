// The Markdown block: what the line parser emits and every Markdown mode starts from.
#pragma once

#include <cstdint>
#include <string>

namespace brevora::text::markdown {

enum class MdBlockKind : uint8_t {
    Heading = 0,
    Paragraph = 1,
    CodeBlock = 2,
    Table = 3,
    List = 4,
};

struct MdBlock {
    std::string text;    // block text; fences stay in code blocks, inline syntax everywhere
    uint64_t index = 0;  // running block number, counted from the parser's start index
    MdBlockKind kind = MdBlockKind::Paragraph;

    bool operator==(const MdBlock&) const = default;
};

}  // namespace brevora::text::markdown
