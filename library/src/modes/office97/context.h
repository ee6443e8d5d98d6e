// Where each paragraph stands in the document: page, open headings, list level, table shape.
// Shared by the Word 97-2003 and PowerPoint 97-2003 mode builders.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modes/office97/paragraph.h"

namespace brevora::modes::office97::context {

// The open headings, bottom first, levels strictly increasing. Titles are shared, so a new
// snapshot costs one pointer per open heading, however long the titles are.
using HeadingStack = std::vector<std::pair<uint8_t, std::shared_ptr<const std::string>>>;

struct ChunkContext {
    std::optional<uint64_t> page_number;  // the paragraph's page + 1
    std::optional<TableShape> table;
    // The stack right after the paragraph was observed. It changes only at headings, so every
    // context between two headings shares one snapshot instead of copying the titles.
    std::shared_ptr<const HeadingStack> headings;
    std::optional<uint8_t> list_level;

    std::vector<std::string> heading_path() const;
    // The titles joined with " > ", outermost first; none while no heading is open. Joined straight
    // from the shared stack: copying its titles first would allocate per chunk.
    std::optional<std::string> joined_heading_path() const;
    const std::string* section_heading() const;  // the innermost open heading, if any
    std::optional<uint8_t> section_level() const;
};

struct Positioned {
    DocParagraph paragraph;
    ChunkContext context;
};

class SectionTracker {
public:
    // A non-blank heading closes every open heading of its level or deeper, then opens itself.
    void observe(const DocParagraph& paragraph);
    const std::shared_ptr<const HeadingStack>& snapshot() const { return stack_; }

private:
    std::shared_ptr<const HeadingStack> stack_ = std::make_shared<const HeadingStack>();
};

std::vector<Positioned> position(std::vector<DocParagraph> paragraphs);

}  // namespace brevora::modes::office97::context
