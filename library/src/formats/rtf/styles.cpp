/*
 * Builds the map from paragraph style number to heading level. Each stylesheet entry goes through
 * parse_style, which needs a style number first, then prefers an explicit outline level and turns
 * to the style's name only when that gives no answer. Entries that fail either step leave the map
 * untouched.
 */
#include "formats/rtf/styles.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.h"
#include "formats/rtf/scan.h"
#include "codecs/unicode.h"

namespace brevora::rtf::styles {

namespace {

constexpr uint8_t MAX_LEVEL = 6;

// Words that open a heading style's name, in the languages word processors localise it to.
constexpr std::array<std::string_view, 14> HEADING_WORDS = {
    "heading", "überschrift", "uberschrift", "titre", "título", "titulo", "titolo",
    "kop",     "overskrift",  "rubrik",      "otsikko", "заголовок", "標題", "見出し"};

std::optional<uint8_t> level_from_name(std::string_view name) {
    // The words in the table are lower case, so the name must be lowered before comparing.
    // "Überschrift 2" matches its word, leaves " 2" and gives level 2.
    std::string lower = unicode::to_lower(unicode::trim(name));
    std::string_view n = lower;
    auto word = std::find_if(HEADING_WORDS.begin(), HEADING_WORDS.end(),
                             [&](std::string_view w) { return n.substr(0, w.size()) == w; });
    if (word == HEADING_WORDS.end()) return std::nullopt;
    std::string_view rest = n.substr(word->size());
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '-' || rest.front() == '_')) rest.remove_prefix(1);
    rest = unicode::trim(rest);
    if (rest.empty()) return 1;
    // A name that merely starts with a heading word stops here: "headings" leaves "s", which is no
    // number.
    auto value = ascii_parse_unsigned(rest, UINT32_MAX);
    if (!value) return std::nullopt;
    // The remainder is taken before the cap: 9 becomes 6, while 258 becomes 2.
    return static_cast<uint8_t>(std::min<uint64_t>(*value % 256, MAX_LEVEL));
}

}  // namespace

std::optional<std::pair<int32_t, uint8_t>> parse_style(std::string_view entry, encoding::Encoding enc) {
    std::optional<int32_t> number = scan::leading_number(entry, "{\\s");
    if (!number) return std::nullopt;
    // Outline levels count from 0, so 0 gives 1, and 5 to 8 all give 6. A value of 9 or more is
    // ignored and the name decides.
    if (std::optional<uint32_t> outline = scan::read_param(entry, "\\outlinelevel"); outline && *outline < 9)
        return std::pair{*number, static_cast<uint8_t>(std::min<uint32_t>(*outline, 5) + 1)};
    std::optional<std::string> name = scan::read_trailing_name(entry, enc);
    if (!name) return std::nullopt;
    std::optional<uint8_t> level = level_from_name(*name);
    if (!level) return std::nullopt;
    return std::pair{*number, *level};
}

StyleMap parse(std::string_view doc, encoding::Encoding doc_encoding) {
    StyleMap map;
    scan::for_each_entry(doc, "{\\stylesheet", [&](std::string_view entry) {
        // A later entry that is no heading does not remove an earlier heading with the same
        // number.
        if (auto style = parse_style(entry, doc_encoding)) map.insert_or_assign(style->first, style->second);
    });
    return map;
}

}  // namespace brevora::rtf::styles
