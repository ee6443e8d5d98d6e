// An opened Word 97-2003 document: its streams, styles and paragraph properties, from which the
// main document and every side story are rebuilt on demand, one story in memory at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/doc/container.h"
#include "modes/office97/paragraph.h"
#include "formats/doc/properties.h"

namespace brevora::doc {

using modes::office97::DocParagraph;
using modes::office97::IndexedDocParagraph;

struct Story {
    ReconstructedText text;
    UnitProps props;
};

class ParsedDoc {
public:
    // Compound file, WordDocument stream, FIB, table stream, stylesheet, paragraph properties;
    // the first failure text ends it.
    static Result<ParsedDoc> open(std::string_view bytes);
    // The same from the two streams themselves (the table stream being the one the FIB names).
    static Result<ParsedDoc> from_streams(std::string word_document, std::string table_stream);

    Result<Story> story(uint32_t first_cp, int32_t end_cp);
    // CPs 0 to ccpText.
    Result<std::vector<IndexedDocParagraph>> main_paragraphs_indexed();
    // The non-empty side stories after the main document, each under a "[Label]" heading.
    // Broken stories are skipped.
    void append_side_stories(std::vector<DocParagraph>& out);
    Result<std::vector<DocParagraph>> all_paragraphs();

    // A buffer the caller is done with (the file the document was read from): the next story's
    // text is written into its memory. Each story given back by all_paragraphs() and
    // append_side_stories() is lent again the same way; take_spare() hands the last one back.
    void lend(std::string buffer) { spare_ = std::move(buffer); }
    std::string take_spare() { return std::move(spare_); }

    const Fib& fib() const { return fib_; }
    const std::string& word_document() const { return word_document_; }
    const std::string& table_stream() const { return table_; }

private:
    ParsedDoc() = default;
    std::string word_document_;
    std::string table_;
    std::vector<StyleKind> styles_;
    std::vector<ParagraphProp> props_;
    Fib fib_;
    TextBudget budget_{0};  // what the stories still rebuilt by this document may write
    std::string spare_;     // memory for the next story's text
};

}  // namespace brevora::doc
