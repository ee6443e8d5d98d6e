#include "formats/rtf/fonts.h"

#include "formats/rtf/scan.h"

namespace brevora::rtf::fonts {

std::optional<int32_t> font_number(std::string_view entry) {
    return scan::leading_number(entry, entry.starts_with('{') ? "{\\f" : "\\f");
}

FontMap parse(std::string_view doc, encoding::Encoding doc_encoding) {
    FontMap map;
    scan::for_each_entry(doc, "{\\fonttbl", [&](std::string_view entry) {
        std::optional<int32_t> number = font_number(entry);
        if (!number) return;
        std::optional<uint32_t> charset = scan::read_param(entry, "\\fcharset");
        std::optional<std::string> name = scan::read_trailing_name(entry, doc_encoding);
        Font font;
        font.encoding = charset ? encoding::charset_to_encoding(*charset) : doc_encoding;
        // A font's own code page, where one is named, says exactly what its charset says roughly
        // (Mac writers set it beside charsets the table does not know).
        if (std::optional<uint32_t> cpg = scan::read_param(entry, "\\cpg"); cpg && encoding::known_codepage(*cpg))
            font.encoding = encoding::codepage_to_encoding(*cpg);
        font.symbol = encoding::is_symbol_font(charset, name ? std::optional<std::string_view>(*name) : std::nullopt);
        map.insert_or_assign(*number, font);
    }, /*bare_entries=*/true);
    return map;
}

}  // namespace brevora::rtf::fonts
