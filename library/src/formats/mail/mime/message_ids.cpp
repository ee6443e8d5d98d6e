// Message-ID, In-Reply-To and References.
#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime {

namespace {

std::string without_blanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (!mail::mime::detail::is_space(c)) out.push_back(c);
    return out;
}

}  // namespace

// The inside of the first "<...>" without blanks; "<>" gives ""; no brackets: the trimmed value.
std::string parse_message_id(std::string_view value) {
    size_t open = value.find('<');
    if (open != std::string_view::npos) {
        size_t close = value.find('>', open + 1);
        if (close != std::string_view::npos)
            return mail::mime::detail::header_bytes_to_utf8(without_blanks(value.substr(open + 1, close - open - 1)));
    }
    return mail::mime::detail::header_bytes_to_utf8(mail::mime::detail::trim(value));
}

// Each bracketed id in order: one gives a text, several a list; no "<": the trimmed value. An
// id left open at the end runs to the end of the field.
HeaderIds parse_ids(std::string_view value) {
    if (value.find('<') == std::string_view::npos) return mail::mime::detail::header_bytes_to_utf8(mail::mime::detail::trim(value));
    std::vector<std::string> ids;
    size_t i = 0;
    while ((i = value.find('<', i)) != std::string_view::npos) {
        size_t close = value.find('>', i + 1);
        size_t stop = close == std::string_view::npos ? value.size() : close;
        ids.push_back(mail::mime::detail::header_bytes_to_utf8(without_blanks(value.substr(i + 1, stop - i - 1))));
        i = stop;
    }
    if (ids.size() == 1) return std::move(ids.front());
    return ids;
}

std::optional<std::string> message_id(const Message& m) {
    const auto& v = m.field(Field::MessageId);
    if (!v) return std::nullopt;
    return parse_message_id(*v);
}

HeaderIds header_ids(const Message& m, Field f) {
    const auto& v = m.field(f);
    if (!v) return std::monostate{};
    return parse_ids(*v);
}

}  // namespace brevora::mail::mime
