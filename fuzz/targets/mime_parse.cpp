// The MIME message parser on arbitrary bytes: parse, then every operation on every part of the
// message and of each nested message. Offsets must lie inside each message's raw bytes, texts
// must be valid UTF-8, and the body lists must point at existing parts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/core_limits.h"
#include "codecs/encoding/encoding.h"
#include "formats/mail/mime/message.h"

namespace {

using namespace brevora;

// Unlike assert, this check stays active when NDEBUG is defined.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "mime_parse fuzz: %s\n", what);
        std::abort();
    }
}

// An absent value passes; only text that is present has to be valid.
void check_text(const std::optional<std::string>& s, const char* what) {
    if (s) check(encoding::is_valid_utf8(*s), what);
}

// Each listed name must be found by get, but the value it returns is not compared, so a repeated
// name may resolve to another entry.
void check_params(const brevora::mail::mime::Params& ps) {
    for (const auto& [k, v] : ps.items) {
        check(encoding::is_valid_utf8(v), "parameter value is not UTF-8");
        check(ps.get(k).has_value(), "a listed parameter cannot be looked up");
    }
}

void visit(const brevora::mail::mime::Message& m, std::vector<const brevora::mail::mime::Message*>& todo) {
    using brevora::mail::mime::Field;
    check_text(brevora::mail::mime::subject(m), "subject is not UTF-8");
    for (Field f : {Field::From, Field::To, Field::Cc, Field::Bcc})
        if (auto list = brevora::mail::mime::addresses(m, f))
            for (const auto& a : *list) {
                check(a.name || a.address, "an address with neither side");
                check_text(a.name, "display name is not UTF-8");
                check_text(a.address, "address is not UTF-8");
            }
    check_text(brevora::mail::mime::date(m), "date is not UTF-8");
    check_text(brevora::mail::mime::message_id(m), "message id is not UTF-8");
    (void)brevora::mail::mime::header_ids(m, Field::InReplyTo);
    (void)brevora::mail::mime::header_ids(m, Field::References);
    check_text(brevora::mail::mime::first_text_body(m), "text body is not UTF-8");
    check_text(brevora::mail::mime::first_html_body(m), "HTML body is not UTF-8");

    // Must come before the next line, which reads parts[0].
    check(!m.parts.empty(), "a message without parts");
    // Offsets count from the start of this message's own raw bytes, so a nested message starts
    // again at 0.
    check(m.parts[0].header_start == 0 && m.parts[0].end == m.raw.size(), "root part does not span the message");
    for (const auto* list : {&m.text_body, &m.html_body, &m.attachments})
        for (size_t idx : *list) check(idx < m.parts.size(), "body list points past the parts");
    for (size_t i = 0; i < m.parts.size(); ++i) {
        const brevora::mail::mime::Part& p = m.parts[i];
        // Equal neighbours are allowed, as in a part with an empty body, where body_start equals
        // end.
        check(p.header_start <= p.body_start && p.body_start <= p.end && p.end <= m.raw.size(), "bad offsets");
        // A parent stands before its children, so following parent indexes upwards ends at part 0
        // and cannot loop. This also keeps the lookup on the next line in range.
        check(i == 0 ? p.parent == brevora::mail::mime::NO_PARENT : p.parent < i, "bad parent");
        // The root is left out because its parent is NO_PARENT, not an index.
        if (i > 0) check(m.parts[p.parent].kind == brevora::mail::mime::BodyKind::Multipart, "parent is not a multipart");
        if (p.content_type) check_params(p.content_type->params);
        if (p.content_disposition) check_params(p.content_disposition->params);
        if (p.kind == brevora::mail::mime::BodyKind::Text || p.kind == brevora::mail::mime::BodyKind::Html)
            check(encoding::is_valid_utf8(p.content) && p.content.find('\r') == std::string::npos, "bad text");
        // Holds in both directions: a Message part without a pointer fails, and so does a pointer
        // on a part of another kind.
        check((p.kind == brevora::mail::mime::BodyKind::Message) == (p.message != nullptr), "nested message mismatch");
        if (p.message) todo.push_back(p.message);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto mail = brevora::mail::mime::parse(in);
    if (!mail) {
        // Only blank input may yield no message. Empty input passes, as the loop has nothing to
        // test.
        for (char c : in)
            check(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v', "input held a message");
        return 0;
    }
    std::vector<const brevora::mail::mime::Message*> todo{&mail->root()};
    size_t messages = 0;
    while (!todo.empty()) {
        // The pointer is taken off the list before visit appends nested messages to that same
        // list.
        const brevora::mail::mime::Message* m = todo.back();
        todo.pop_back();
        visit(*m, todo);
        // The count runs over the whole walk, root included, so the cap bounds the total and not
        // the messages nested in one parent.
        check(++messages <= brevora::limits::MIME_MAX_PARTS, "more messages than the parts cap allows");
    }
    // The header rules on their own, fed the whole input as one value.
    check(encoding::is_valid_utf8(brevora::mail::mime::decode_unstructured(in)), "unstructured text is not UTF-8");
    (void)brevora::mail::mime::parse_address_list(in);
    (void)brevora::mail::mime::parse_date(in);
    (void)brevora::mail::mime::parse_content_type(in);
    check(encoding::is_valid_utf8(brevora::mail::mime::html_to_text(brevora::mail::mime::decode_charset(in, std::nullopt, true))), "bad rendering");
    (void)brevora::mail::mime::decode_base64(in);
    (void)brevora::mail::mime::decode_quoted_printable(in);
    return 0;
}
