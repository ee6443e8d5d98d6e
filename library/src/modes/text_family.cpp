/*
 * Decodes a document's bytes and cuts them into plain-text, Markdown or HTML blocks, with blank
 * text giving an empty list before a parser runs. The update_heading_stack members hand the stack
 * and the moved title to the function of their own family.
 */
#include "modes/text_family.h"

#include "platform/encoding/html_charset.h"
#include "text/blocks/html/metadata.h"
#include "text/blocks/html/tags.h"
#include "text/blocks/markdown/headings.h"
#include "text/blocks/markdown/block_parser.h"
#include "platform/unicode.h"
#include "platform/encoding/text_encoding.h"

namespace brevora::modes {

std::vector<txt::common::TxtBlock> txt_blocks(ByteView data) {
    // Valid UTF-8 without CRs, the usual input, is read in place rather than copied.
    std::string storage;
    // The view may point into data or into storage, so both must outlive the parse.
    std::string_view text = text_encoding::to_utf8_bytes(data, storage);
    if (text.find('\r') != std::string_view::npos) {
        storage = text_encoding::normalize_newlines(std::string(text));
        // Assigning to storage can invalidate the earlier view, hence the new one.
        text = storage;
    }
    if (unicode::is_blank(text)) return {};
    return txt::common::parse_txt_blocks(text);
}

std::vector<md::MdBlock> md_blocks(ByteView data) {
    std::string text = md::common::decode_body(data);
    if (unicode::is_blank(text)) return {};
    return md::common::parse_blocks_from(text, 0);
}

std::vector<html::common::HtmlBlock> html_blocks(ByteView data) {
    std::string text = html::encoding::decode_html(data);
    if (unicode::is_blank(text)) return {};
    // Comments go first, so that markup inside them is not read as blocks.
    return html::common::parse_html_blocks(html::common::remove_comments(text));
}

void TxtBlocks::update_heading_stack(txt::common::HeadingStack& stack, uint8_t level, std::string title) {
    txt::common::update_heading_stack(stack, level, std::move(title));
}

void MdBlocks::update_heading_stack(txt::common::HeadingStack& stack, uint8_t level, std::string title) {
    md::common::update_heading_stack(stack, level, std::move(title));
}

void HtmlBlocks::update_heading_stack(txt::common::HeadingStack& stack, uint8_t level, std::string title) {
    html::common::update_heading_stack(stack, level, std::move(title));
}

}  // namespace brevora::modes
