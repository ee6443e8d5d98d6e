/*
 * Turns raw bytes into the blocks of a text dialect: decode, stop early with an empty list on
 * blank text, then parse. The heading-stack members forward to the dialect's own rule, so that
 * engines can call them through a dialect type.
 */
#include "modes/text_dialect.h"

#include "codecs/encoding/html_charset.h"
#include "text/blocks/html/metadata.h"
#include "text/blocks/html/tags.h"
#include "text/blocks/markdown/headings.h"
#include "text/blocks/markdown/block_parser.h"
#include "codecs/unicode.h"
#include "codecs/encoding/text_encoding.h"

namespace brevora::modes {

std::vector<text::txt::TxtBlock> txt_blocks(ByteView data) {
    // Valid UTF-8 without CRs, the usual input, is read in place rather than copied.
    std::string storage;
    std::string_view text = encoding::to_utf8_bytes(data, storage);
    if (text.find('\r') != std::string_view::npos) {
        // The text may be a view into storage, so it is copied before storage is overwritten and
        // pointed at the new contents afterwards.
        storage = encoding::normalize_newlines(std::string(text));
        text = storage;
    }
    if (unicode::is_blank(text)) return {};
    return text::txt::parse_txt_blocks(text);
}

std::vector<text::markdown::MdBlock> md_blocks(ByteView data) {
    std::string text = text::markdown::decode_body(data);
    if (unicode::is_blank(text)) return {};
    return text::markdown::parse_blocks_from(text, 0);
}

std::vector<text::html::HtmlBlock> html_blocks(ByteView data, OutputBudget* counted) {
    std::string text = encoding::decode_html(data);
    if (unicode::is_blank(text)) return {};
    // Comes after the blank check, so a text made up of comments alone still goes to the parser.
    text::html::remove_comments_in_place(text);
    return text::html::parse_owned_html_blocks(std::move(text), counted);
}

void TxtBlocks::update_heading_stack(text::txt::HeadingStack& stack, uint8_t level, std::string title) {
    // The qualified name is needed: a bare call would find this member and recurse.
    text::txt::update_heading_stack(stack, level, std::move(title));
}

void MdBlocks::update_heading_stack(text::txt::HeadingStack& stack, uint8_t level, std::string title) {
    text::markdown::update_heading_stack(stack, level, std::move(title));
}

void HtmlBlocks::update_heading_stack(text::txt::HeadingStack& stack, uint8_t level, std::string title) {
    text::html::update_heading_stack(stack, level, std::move(title));
}

}  // namespace brevora::modes
