// Reading tags and finding where elements end, in the tolerant way of the HTML reader: no tree is
// built, and missing end tags are implied. All positions are
// byte offsets into UTF-8 text; tag names come back ASCII lower-cased. Nothing here fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/blocks/html/source.h"

namespace brevora::text::html {

using text::html::detail::ParsedTag;

// What a search of the text returns when it finds nothing.
inline constexpr size_t npos = std::string_view::npos;

// The text without its comments: "<!--" up to just after the first "-->" after those four
// characters, "<!-->" and "<!--->" being whole empty comments; an unterminated comment drops the
// rest of the text.
std::string remove_comments(std::string_view text);
// The same in the text's own buffer: a page about to be dropped is not copied.
void remove_comments_in_place(std::string& text);

// The tag starting at `pos`: '<', optional blanks, optional '/', a name of ASCII letters, digits
// and '-', then its attributes up to the '>' that ends it: a '>' inside a quoted attribute value
// does not (a value whose closing quote never comes ends at the next '>'). None when any part is
// missing.
// `is_void`: a '/' right before the '>' or one of the 14 void element names.
std::optional<ParsedTag> parse_tag_at(std::string_view text, size_t pos);

// The end of a comment, CDATA section, processing instruction or declaration starting at `pos`
// (the end of the text when its terminator is missing); none for anything else.
std::optional<size_t> skip_non_element_markup(std::string_view text, size_t pos);

// (true, end of the end tag) for the element `name` whose start tag ends at `pos`, counting nested
// elements of the same name; (false, text size) when the text ends first.
std::pair<bool, size_t> find_matching_tag_end(std::string_view text, size_t pos, std::string_view name);

// The end of a block element whose start tag ends at `pos`: its matching end tag, else the implied
// end (an unrelated end tag, a start tag that closes it, or the end of the text).
size_t find_block_end(std::string_view text, size_t pos, std::string_view name);

}  // namespace brevora::text::html

namespace brevora::text::html::detail {

// The same searches over a Source, using the document's tag index where the Source has one.
std::pair<bool, size_t> matching_tag_end(const Source& s, size_t pos, std::string_view name);
size_t block_end(const Source& s, size_t pos, std::string_view name);

// Where a head whose start tag ends at `pos` ends, as browsers end it: just after its end tag, or,
// when that is left out, where the body's content begins: text other than white space, or a start
// tag of an element that has no place in a head. Its title, scripts and styles are passed over
// whole. The end of the text when nothing ends it.
size_t head_end(const Source& s, size_t pos);

// Case-insensitive search for "</" + name (name in lower case) at or after `from`; npos if none.
size_t find_end_tag_text(std::string_view text, std::string_view name, size_t from);

}  // namespace brevora::text::html::detail
