/*
 * Classifies a list item's marker text: one trailing ")" or "." and one leading "(" are peeled off
 * a view, and short digits or letters left over mean a numbering.
 */
#include "formats/rtf/lists.h"

#include <algorithm>

#include "codecs/unicode.h"
#include "base/ascii.h"

namespace brevora::rtf::lists {

namespace {

constexpr size_t MAX_NUMBER_BYTES = 12;
constexpr size_t MAX_LETTER_BYTES = 2;

bool all_of(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }

}  // namespace

std::string marker_for(std::string_view list_text) {
    std::string_view t = unicode::trim(list_text);
    std::string_view body = t;
    if (!body.empty() && (body.back() == ')' || body.back() == '.')) body.remove_suffix(1);
    std::string_view inner = body;
    if (!inner.empty() && inner.front() == '(') inner.remove_prefix(1);
    // The empty check matters because all_of is true for no characters; "(iv)" leaves "iv" and
    // returns "(iv) ".
    bool numbering = !inner.empty() && inner.size() <= MAX_NUMBER_BYTES &&
                     (all_of(inner, ascii_is_digit) || (inner.size() <= MAX_LETTER_BYTES && all_of(inner, ascii_is_alpha)));
    if (!numbering) return "- ";
    std::string marker(t);
    marker.push_back(' ');
    return marker;
}

}  // namespace brevora::rtf::lists
