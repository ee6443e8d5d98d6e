// The MIME message parser: one RFC 5322 message from bytes into header facts and a tree of parts,
// and the operations the e-mail reader asks of it. No global state; parsing never fails except
// for input that holds no message. Nesting and the number of parts are capped (core_limits.h).
//
// Lifetime: a Mail borrows the bytes it was parsed from; keep them alive as long as the Mail.
// Every message and part lives as long as its Mail; pointers to them stay valid until it dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brevora::mail::mime {

struct Message;

// Parameters of a Content-Type or Content-Disposition value: lower-cased names, decoded values
// (encoded words, RFC 2231 charsets and continuations), in order of first appearance.
struct Params {
    std::vector<std::pair<std::string, std::string>> items;
    // The value of a parameter by name (ASCII case-insensitive); none when it is not there.
    std::optional<std::string_view> get(std::string_view name) const;
};

// Content-Type: type and subtype lower-cased; a value without "/" has no subtype.
struct ContentType {
    std::string type;
    std::optional<std::string> subtype;
    Params params;
};

// Content-Disposition: the disposition ("inline", "attachment", ...) lower-cased.
struct ContentDisposition {
    std::string type;
    Params params;
};

enum class TransferEncoding : uint8_t { None, QuotedPrintable, Base64 };

// Text: text/* other than text/html. Html: text/html. InlineBinary: a non-text leaf that sits in
// the text-body or HTML-body list (an inline picture). Message: message/rfc822, message/global or
// message/news holding a nested message. Multipart: a container of further parts.
enum class BodyKind : uint8_t { Text, Html, Binary, InlineBinary, Message, Multipart };

inline constexpr size_t NO_PARENT = static_cast<size_t>(-1);

struct Part {
    BodyKind kind = BodyKind::Text;
    // The headers as written; absent when the part has none. A part without Content-Type is
    // classified as text/plain (message/rfc822 directly inside multipart/digest), and so is one
    // whose type is not "type/subtype" (its value is then text/plain with the parameters written).
    std::optional<ContentType> content_type;
    std::optional<ContentDisposition> content_disposition;
    TransferEncoding transfer_encoding = TransferEncoding::None;
    // Offsets into the raw bytes of the message that holds this part: where its header starts,
    // where its body starts, and where it ends (the line break before a delimiter line belongs
    // to the delimiter).
    size_t header_start = 0;
    size_t body_start = 0;
    size_t end = 0;
    // Index of the enclosing multipart in the message's `parts`, NO_PARENT for the root part.
    size_t parent = NO_PARENT;
    // Decoded contents: UTF-8 text with LF line ends for Text and Html, the transfer-decoded bytes
    // for Binary and InlineBinary; empty for Multipart and Message.
    std::string content;
    // Kind Message: the nested message (its raw bytes are this part's transfer-decoded body).
    const Message* message = nullptr;
};

// An address of a list; either may be absent, never both.
struct Address {
    std::optional<std::string> name;
    std::optional<std::string> address;
};

// In-Reply-To and References: absent, one id, or several ids.
using HeaderIds = std::variant<std::monostate, std::string, std::vector<std::string>>;

// The header fields the operations read, each the first occurrence, unfolded, bytes as written.
enum class Field : uint8_t { Subject, From, To, Cc, Bcc, Date, MessageId, InReplyTo, References, Count };

struct Message {
    // The bytes this message was parsed from.
    std::string_view raw;
    std::optional<std::string> fields[static_cast<size_t>(Field::Count)];
    // Every part in order (parts[0] is the root part); a nested message is one part here and
    // holds its own parts.
    std::vector<Part> parts;
    // Indexes into `parts`, built as RFC 8621 section 4.1.4 describes.
    std::vector<size_t> text_body;
    std::vector<size_t> html_body;
    std::vector<size_t> attachments;

    const std::optional<std::string>& field(Field f) const { return fields[static_cast<size_t>(f)]; }
};

// A parsed message with everything it owns.
class Mail {
public:
    const Message& root() const { return *messages_.front(); }

private:
    friend class Builder;
    // Owned one by one, so that pointers to them stay put while the lists grow.
    std::vector<std::unique_ptr<Message>> messages_;        // root first, then nested messages
    std::vector<std::unique_ptr<std::string>> nested_raw_;  // transfer-decoded nested messages
};

// Parses one message. Nothing (a null pointer) when the bytes are empty or only white space.
// `data` is borrowed by the result.
std::unique_ptr<Mail> parse(std::string_view data);

// ---- Header facts of a message ------------------------------------------------------------

// Subject with encoded words and raw 8-bit text decoded; none when the header is missing.
std::optional<std::string> subject(const Message& m);
// From, To, Cc or Bcc as an address list (group members in order, group names dropped); none when
// the header is missing. `f` is one of those four fields.
std::optional<std::vector<Address>> addresses(const Message& m, Field f);
// Date as "YYYY-MM-DDTHH:MM:SS" with "Z" or "+HH:MM"/"-HH:MM"; none when missing or unreadable.
std::optional<std::string> date(const Message& m);
// The Message-ID; none when missing.
std::optional<std::string> message_id(const Message& m);
// In-Reply-To or References (`f` is one of them).
HeaderIds header_ids(const Message& m, Field f);

// ---- Bodies --------------------------------------------------------------------------------

// The first text-body part's text (the plain-text rendering of HTML when that part is HTML, with
// character references left as written); none when the list is empty or the part is not text.
std::optional<std::string> first_text_body(const Message& m);
// The same text without a copy: a view of the part's own text, or of `converted`, which then holds
// the plain-text rendering of HTML. A large body is not copied only to be read.
std::optional<std::string_view> first_text_body(const Message& m, std::string& converted);
// The first HTML-body part's HTML (a text part there is rendered to HTML); none otherwise.
std::optional<std::string> first_html_body(const Message& m);

// ---- Renderings ----------------------------------------------------------------------------

// HTML to plain text: tags, comments, script, style and head dropped; a line break at br and at
// block elements; runs of blanks collapsed. Character references are left as written.
std::string html_to_text(std::string_view html);
// Text to HTML: special characters escaped, each LF a "<br>".
std::string text_to_html(std::string_view text);
// A format=flowed body (RFC 3676) as its lines read: soft-broken lines (ending in a blank) joined
// with the next line of the same quote depth, space-stuffing removed, and with `delsp` the blank
// of each soft break dropped. Quoted lines start with their ">" marks and a blank.
std::string decode_flowed(std::string_view text, bool delsp);
// A text/enriched body (RFC 1896) as plain text: commands and their parameters dropped, "<<" a
// "<", and outside <nofill> one line break a blank and a run of n breaks n - 1 of them.
std::string enriched_to_text(std::string_view text);

// ---- Single rules, for callers that hold a header value of their own -----------------------

// Unstructured header text: raw 8-bit text (UTF-8 when valid, else the detector's guess) and
// encoded words decoded.
std::string decode_unstructured(std::string_view value);
std::vector<Address> parse_address_list(std::string_view value);
std::optional<std::string> parse_date(std::string_view value);
std::string parse_message_id(std::string_view value);
HeaderIds parse_ids(std::string_view value);
ContentType parse_content_type(std::string_view value);
ContentDisposition parse_content_disposition(std::string_view value);
TransferEncoding parse_transfer_encoding(std::string_view value);
// Body bytes in a charset label ("utf-8", "iso-8859-1*en", ...) to UTF-8 text with LF line ends.
// A missing or unknown label: UTF-8 when valid, else the detector's guess; `html` then reads a
// meta charset declaration first.
std::string decode_charset(std::string_view bytes, std::optional<std::string_view> label, bool html);
// Transfer decodings.
std::string decode_base64(std::string_view text);
// Only base64 characters, "=" and white space: a body that holds anything else was never encoded.
bool is_base64_text(std::string_view text);
std::string decode_quoted_printable(std::string_view text);

}  // namespace brevora::mail::mime
