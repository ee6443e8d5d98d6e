// Subject and first bodies of a parsed message.
#include "platform/mime/internal.h"

namespace brevora::mime {

// Trimming comes after decoding, so white space that decoding leaves at the ends goes too. A blank
// subject gives an empty string, not none.
std::optional<std::string> subject(const Message& m) {
    const auto& v = m.field(Field::Subject);
    if (!v) return std::nullopt;
    return std::string(detail::trim(decode_unstructured(*v)));
}

// Only the first listed part counts: if it is neither text nor HTML, later ones are not tried.
std::optional<std::string> first_text_body(const Message& m) {
    if (m.text_body.empty()) return std::nullopt;
    const Part& p = m.parts[m.text_body.front()];
    if (p.kind == BodyKind::Text) return p.content;
    if (p.kind == BodyKind::Html) return html_to_text(p.content);
    return std::nullopt;
}

std::optional<std::string> first_html_body(const Message& m) {
    if (m.html_body.empty()) return std::nullopt;
    const Part& p = m.parts[m.html_body.front()];
    if (p.kind == BodyKind::Html) return p.content;
    if (p.kind == BodyKind::Text) return text_to_html(p.content);
    return std::nullopt;
}

}  // namespace brevora::mime
