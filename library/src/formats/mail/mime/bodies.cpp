// Subject and first bodies of a parsed message.
#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime {

std::optional<std::string> subject(const Message& m) {
    const auto& v = m.field(Field::Subject);
    if (!v) return std::nullopt;
    return std::string(mail::mime::detail::trim(decode_unstructured(*v)));
}

namespace {

// The first part of a body list: as written when it is of kind `as`, converted from the other kind.
std::optional<std::string> first_body(const Message& m, const std::vector<size_t>& list, BodyKind as, BodyKind from,
                                      std::string (*convert)(std::string_view)) {
    if (list.empty()) return std::nullopt;
    const Part& p = m.parts[list.front()];
    if (p.kind == as) return p.content;
    if (p.kind == from) return convert(p.content);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> first_text_body(const Message& m) {
    return first_body(m, m.text_body, BodyKind::Text, BodyKind::Html, html_to_text);
}

std::optional<std::string_view> first_text_body(const Message& m, std::string& converted) {
    if (!m.text_body.empty() && m.parts[m.text_body.front()].kind == BodyKind::Text)
        return std::string_view(m.parts[m.text_body.front()].content);
    auto text = first_text_body(m);
    if (!text) return std::nullopt;
    converted = std::move(*text);
    return std::string_view(converted);
}

std::optional<std::string> first_html_body(const Message& m) {
    return first_body(m, m.html_body, BodyKind::Html, BodyKind::Text, text_to_html);
}

}  // namespace brevora::mail::mime
