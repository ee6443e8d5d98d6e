/*
 * Splits message bytes into lines and recognises header fields and multipart delimiters, copying
 * nothing: results are offsets or views into the caller's text. read_field and is_delimiter expect
 * one line without its break, the range from `start` to `content_end` that line_at gives.
 * break_before looks the other way, from a line's start back over the break before it.
 */
#include "formats/mail/mime/lines.h"

#include <cstring>

#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime::detail {

// `pos` must not exceed s.size(). At the end it gives an empty line whose `next` equals `pos`, so
// a loop has to stop there itself.
Line line_at(std::string_view s, size_t pos) {
    Line l;
    l.start = pos;
    const void* nl = std::memchr(s.data() + pos, '\n', s.size() - pos);
    if (!nl) {
        l.content_end = l.next = s.size();
        return l;
    }
    size_t at = static_cast<size_t>(static_cast<const char*>(nl) - s.data());
    // For "ab\r\n" from 0, `content_end` is 2 and `next` is 4. The `at > pos` test keeps
    // `content_end` from falling before `start`.
    l.content_end = (at > pos && s[at - 1] == '\r') ? at - 1 : at;
    l.next = at + 1;
    return l;
}

size_t break_before(std::string_view s, size_t start) {
    if (start == 0 || s[start - 1] != '\n') return 0;
    return (start >= 2 && s[start - 2] == '\r') ? 2 : 1;
}

namespace {

struct Name {
    std::string_view text;
    Kept kept;
};

constexpr Name NAMES[] = {
    {"subject", Kept::Subject},
    {"from", Kept::From},
    {"to", Kept::To},
    {"cc", Kept::Cc},
    {"bcc", Kept::Bcc},
    {"date", Kept::Date},
    {"message-id", Kept::MessageId},
    {"in-reply-to", Kept::InReplyTo},
    {"references", Kept::References},
    {"content-type", Kept::ContentType},
    {"content-disposition", Kept::ContentDisposition},
    {"content-transfer-encoding", Kept::ContentTransferEncoding},
};

}  // namespace

// On false, `kept` and `value` are left untouched. An unlisted name is still a field, with
// Kept::None.
bool read_field(std::string_view line, Kept& kept, std::string_view& value) {
    size_t i = 0;
    while (i < line.size()) {
        auto c = static_cast<unsigned char>(line[i]);
        if (c <= 0x20 || c >= 0x7F || c == ':') break;
        ++i;
    }
    // Also rejects continuation lines, which begin with a blank.
    if (i == 0) return false;
    size_t name_end = i;
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i >= line.size() || line[i] != ':') return false;
    std::string_view name = line.substr(0, name_end);
    kept = Kept::None;
    for (const auto& n : NAMES)
        if (iequals(name, n.text)) {
            kept = n.kept;
            break;
        }
    // Leading blanks stay in the value.
    value = line.substr(i + 1);
    return true;
}

bool is_delimiter(std::string_view line, std::string_view boundary, bool& close) {
    if (line.size() < 2 + boundary.size() || line[0] != '-' || line[1] != '-' ||
        line.compare(2, boundary.size(), boundary) != 0)
        return false;
    std::string_view rest = line.substr(2 + boundary.size());
    // `close` may be set even when the result is false, so read it only after true.
    close = rest.size() >= 2 && rest[0] == '-' && rest[1] == '-';
    if (close) rest.remove_prefix(2);
    // Rejects longer boundaries that merely start with this one: "--abc" does not match "ab".
    for (char c : rest)
        if (!is_blank(c)) return false;
    return true;
}

}  // namespace brevora::mail::mime::detail
