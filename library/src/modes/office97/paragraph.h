// The paragraph model shared by the Word 97-2003 and PowerPoint 97-2003 readers.
//
// Both readers flatten a document into one ordered list of `DocParagraph`s, and everything after
// them (the context pass, the six mode builders, the Markdown renderer, the picture code) reads
// that list only. A `Heading` carries its level twice: in the kind, which the renderer and the
// heading stack read, and in `heading_level`, which the chunk metadata reads; the constructors
// below keep the two equal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brevora::modes::office97 {

struct ParagraphKind {
    enum class Tag : uint8_t { Heading = 0, Normal = 1, Table = 2, ListItem = 3, PageBreak = 4 };
    Tag tag = Tag::Normal;
    uint8_t level = 0;  // Heading only

    bool is(Tag t) const { return tag == t; }
    bool operator==(const ParagraphKind&) const = default;
};

// The name a record takes after its paragraph's kind ("paragraph_type").
std::string_view kind_name(ParagraphKind kind);

// Rows, the largest number of cells in one row, and all cells of a table.
struct TableShape {
    size_t rows = 0;
    size_t columns = 0;
    size_t cells = 0;
    bool operator==(const TableShape&) const = default;
};

struct DocParagraph {
    std::optional<size_t> page;        // 0-based page (Word) or slide (PowerPoint)
    std::optional<TableShape> table;   // Table paragraphs only
    std::string text;                  // a Table's Markdown; empty for a PageBreak
    std::optional<uint8_t> heading_level;
    std::optional<uint8_t> list_level;  // Word list items only
    ParagraphKind kind;

    static DocParagraph heading(std::string text, uint8_t level) {
        DocParagraph p;
        p.text = std::move(text);
        p.heading_level = level;
        p.kind = {ParagraphKind::Tag::Heading, level};
        return p;
    }
    static DocParagraph normal(std::string text) {
        DocParagraph p;
        p.text = std::move(text);
        return p;
    }
    static DocParagraph list_item(std::string text, std::optional<uint8_t> list_level) {
        DocParagraph p;
        p.text = std::move(text);
        p.list_level = list_level;
        p.kind = {ParagraphKind::Tag::ListItem, 0};
        return p;
    }
    static DocParagraph table_of(std::string markdown, TableShape shape) {
        DocParagraph p;
        p.text = std::move(markdown);
        p.table = shape;
        p.kind = {ParagraphKind::Tag::Table, 0};
        return p;
    }
    static DocParagraph page_break() {
        DocParagraph p;
        p.kind = {ParagraphKind::Tag::PageBreak, 0};
        return p;
    }

    bool operator==(const DocParagraph&) const = default;
};

// A paragraph with the index, within its story, of the first text unit it was made from.
using IndexedDocParagraph = std::pair<size_t, DocParagraph>;

}  // namespace brevora::modes::office97
