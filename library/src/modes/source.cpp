/*
 * Reads a document's bytes into one list of SourceBlock, whatever the dialect, so that a mode
 * engine need not know which parser cut the text. read_blocks picks a dialect reader, and that
 * reader gives source_blocks a lambda which maps the parser's block kinds to roles. Afterwards
 * take_body_text moves or copies a block's text out under the mode's rule; it is meant to be asked
 * once per block, since a moved-from text can't be relied on, while role, level and title stay
 * readable. The remaining functions label records with their source and strip block spans from
 * them.
 */
#include "modes/source.h"

#include "modes/text_dialect.h"

#include "text/blocks/html/html_blocks.h"
#include "codecs/encoding/html_charset.h"
#include "text/blocks/markdown/markdown_blocks.h"
#include "text/blocks/txt/txt_blocks.h"
#include "codecs/unicode.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::modes {

namespace {

// The dialect's blocks as the modes over SourceBlock read them; `classify` sets each one's role
// (and a heading's level and title) before its text is moved over.
template <typename F, typename Classify>
std::vector<SourceBlock> source_blocks(ByteView data, OutputBudget* counted, Classify&& classify) {
    std::vector<SourceBlock> out;
    auto blocks = F::blocks(data, counted);
    out.reserve(blocks.size());
    for (size_t position = 0; position < blocks.size(); ++position) {
        auto& b = blocks[position];
        SourceBlock s;
        // Markdown blocks carry their own index; for plain text and HTML it is the position in the
        // list.
        s.index = F::block_index(b, position);
        classify(b, s);
        s.text = std::move(b.text);
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<SourceBlock> read_txt(ByteView data) {
    return source_blocks<TxtBlocks>(data, nullptr, [](const TxtBlocks::Block& b, SourceBlock& s) {
        switch (b.kind) {
            case RecordKind::Heading:
                s.role = BlockRole::Heading;
                s.level = text::txt::heading_level_txt(b.text);
                s.title = text::txt::extract_heading_text(b.text);
                break;
            case RecordKind::BulletList: s.role = BlockRole::List; break;
            case RecordKind::Table: s.role = BlockRole::Table; break;
            case RecordKind::CodeBlock: s.role = BlockRole::Code; break;
            // Any kind not named above counts as prose, so a kind added to RecordKind lands here
            // unless it gets its own case.
            default: s.role = BlockRole::Prose; break;
        }
    });
}

std::vector<SourceBlock> read_md(ByteView data) {
    return source_blocks<MdBlocks>(data, nullptr, [](const MdBlocks::Block& b, SourceBlock& s) {
        // There is no default: a kind without a case would keep SourceBlock's initial role, Prose,
        // with level 0 and no title.
        switch (b.kind) {
            case text::markdown::MdBlockKind::Heading:
                s.role = BlockRole::Heading;
                s.level = text::markdown::heading_level(b.text);
                s.title = text::markdown::extract_heading_text(b.text);
                break;
            case text::markdown::MdBlockKind::Paragraph: s.role = BlockRole::Prose; break;
            case text::markdown::MdBlockKind::List: s.role = BlockRole::List; break;
            case text::markdown::MdBlockKind::Table: s.role = BlockRole::Table; break;
            case text::markdown::MdBlockKind::CodeBlock: s.role = BlockRole::Code; break;
        }
    });
}

std::vector<SourceBlock> read_html(ByteView data, OutputBudget* counted) {
    using K = text::html::HtmlBlockKind;
    return source_blocks<HtmlBlocks>(data, counted, [](const HtmlBlocks::Block& b, SourceBlock& s) {
        switch (b.kind) {
            case K::Heading:
                s.role = BlockRole::Heading;
                s.level = b.level;
                s.title = b.text;  // the scanner has already reduced it to the heading's text
                break;
            case K::Paragraph: s.role = BlockRole::Prose; break;
            case K::List: s.role = BlockRole::List; break;
            case K::Table: s.role = BlockRole::Table; break;
            case K::Code: s.role = BlockRole::Code; break;
        }
    });
}

}  // namespace

std::vector<SourceBlock> read_blocks(TextFormat dialect, ByteView data, OutputBudget* counted) {
    switch (dialect) {
        case TextFormat::Txt: return read_txt(data);
        case TextFormat::Md: return read_md(data);
        case TextFormat::Html: return read_html(data, counted);
    }
    // Reached by a value outside the enumerators, which yields no blocks.
    return {};
}

std::string_view source_type(TextFormat dialect) {
    switch (dialect) {
        case TextFormat::Txt: return TxtBlocks::source_type;
        case TextFormat::Md: return MdBlocks::source_type;
        case TextFormat::Html: return HtmlBlocks::source_type;
    }
    return TxtBlocks::source_type;
}

Json document_metadata(TextFormat dialect, uint64_t block_count) {
    // The string_view first argument selects the overload in text_dialect.h, so this does not call
    // itself.
    return document_metadata(source_type(dialect), block_count);
}

std::optional<std::string> take_body_text(SourceBlock& block, BodyText rule) {
    switch (rule) {
        case BodyText::Raw: return std::move(block.text);
        case BodyText::Trimmed: {
            std::string_view t = unicode::trim(block.text);
            if (t.empty()) return std::nullopt;
            // Trimming can only shorten, so equal sizes mean nothing was cut and the string is
            // moved without a copy. "ab" stays 2 bytes and moves; " ab " goes from 4 bytes to 2
            // and is copied below, since t is a view into block.text.
            if (t.size() == block.text.size()) return std::move(block.text);
            return std::string(t);
        }
        case BodyText::MarkdownStripped: {
            // Returned before stripping, so an empty table or code block still gives a value,
            // unlike a paragraph or list that strips to nothing.
            if (block.role == BlockRole::Table || block.role == BlockRole::Code) return std::move(block.text);
            std::string stripped = text::markdown::strip_block_content(block.text, block.role == BlockRole::List);
            if (stripped.empty()) return std::nullopt;
            return stripped;
        }
    }
    return std::nullopt;
}

RecordList drop_spans(text::markdown::SpannedRecordList records) {
    RecordList out;
    out.reserve(records.size());
    for (auto& r : records) out.push_back(std::move(r.record));
    return out;
}

}  // namespace brevora::modes
