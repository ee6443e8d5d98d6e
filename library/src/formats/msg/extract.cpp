/*
 * Reads an Outlook .msg compound file into a MsgDocument and writes that document as Markdown.
 * extract_document_bytes opens the container, settles the code page and fills the document part by
 * part; its helpers share one MsgFile, whose budget read_body debits before it expands compressed
 * RTF. An attached message goes through the same body and sender readers under its own storage
 * prefix, but ends up as finished text inside its attachment. Pictures among the attachments are
 * also collected with their bytes and a file name. document_to_markdown works on the filled
 * document alone and consumes it.
 */
#include "formats/msg/extract.h"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "base/file_io.h"
#include "codecs/image_naming.h"
#include "text/blocks/html/to_markdown.h"
#include "text/markdown_escape.h"
#include "text/prose_fold.h"
#include "formats/msg/nameid.h"
#include "formats/msg/compressed_rtf.h"
#include "codecs/encoding/text_encoding.h"
#include "codecs/unicode.h"

namespace brevora::msg::extract {

namespace {

// Property ids. Numbers and times are looked up in a storage's PropertyIndex; strings and binary
// values go through read_string and read_binary, which take the storage prefix and the id.
constexpr uint16_t PR_IMPORTANCE = 0x0017;
constexpr uint16_t PR_MESSAGE_CLASS = 0x001A;
constexpr uint16_t PR_SUBJECT = 0x0037;
constexpr uint16_t PR_CLIENT_SUBMIT_TIME = 0x0039;
constexpr uint16_t PR_CONVERSATION_TOPIC = 0x0070;
constexpr uint16_t PR_SENDER_NAME = 0x0C1A;
constexpr uint16_t PR_SENDER_ADDRTYPE = 0x0C1E;
constexpr uint16_t PR_SENDER_EMAIL = 0x0C1F;
constexpr uint16_t PR_RECIPIENT_TYPE = 0x0C15;
constexpr uint16_t PR_DISPLAY_BCC = 0x0E02;
constexpr uint16_t PR_DISPLAY_CC = 0x0E03;
constexpr uint16_t PR_DISPLAY_TO = 0x0E04;
constexpr uint16_t PR_DELIVERY_TIME = 0x0E06;
constexpr uint16_t PR_BODY = 0x1000;
constexpr uint16_t PR_RTF_COMPRESSED = 0x1009;
constexpr uint16_t PR_HTML = 0x1013;
constexpr uint16_t PR_DISPLAY_NAME = 0x3001;
constexpr uint16_t PR_ADDRTYPE = 0x3002;
constexpr uint16_t PR_EMAIL = 0x3003;
constexpr uint16_t PR_SMTP_ADDRESS = 0x39FE;
constexpr uint16_t PR_SENDER_SMTP_ADDRESS = 0x5D01;
constexpr uint16_t PR_ATTACH_DATA = 0x3701;
constexpr uint16_t PR_ATTACH_FILENAME = 0x3704;
constexpr uint16_t PR_ATTACH_METHOD = 0x3705;
constexpr uint16_t PR_ATTACH_LONG_FILENAME = 0x3707;
constexpr uint16_t PR_ATTACH_MIME_TAG = 0x370E;
constexpr uint16_t PR_INTERNET_CPID = 0x3FDE;
constexpr uint16_t PR_MESSAGE_CODEPAGE = 0x3FFD;
// With this attach method PR_ATTACH_DATA is a storage holding a whole message, so it is walked
// with embedded_text and not read as bytes.
constexpr uint32_t ATTACH_EMBEDDED_MSG = 5;
constexpr int32_t DEFAULT_CODE_PAGE = 1252;

// The view borrows from the argument. Callers here may pass a temporary because it lives until the
// end of the full expression; keeping the view longer would leave it dangling.
std::optional<std::string_view> as_view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

// The sender of a storage: its display name with its SMTP address, else its typed address.
std::optional<std::string> sender_of(MsgFile& f, std::string_view prefix, int32_t cp) {
    // The SMTP property is tried first, without an address type. Only when it yields no usable
    // address are the typed address and its type read, since usable_email needs the type to judge
    // it.
    auto name = read_string(f, prefix, PR_SENDER_NAME, cp);
    auto address = usable_email(std::nullopt, as_view(read_string(f, prefix, PR_SENDER_SMTP_ADDRESS, cp)));
    if (!address) {
        auto type = read_string(f, prefix, PR_SENDER_ADDRTYPE, cp);
        address = usable_email(as_view(type), as_view(read_string(f, prefix, PR_SENDER_EMAIL, cp)));
    }
    return display_with_address(std::move(name), std::move(address));
}

// Each recipient storage adds at most one entry, in the order child_storages lists them. The
// address is chosen as in sender_of, and a recipient with nothing to display is skipped.
void read_recipients(MsgFile& f, int32_t cp, MsgDocument& d) {
    for (const std::string& name : child_storages(f, "__recip_version1.0")) {
        const std::string prefix = "/" + name;
        auto display = read_string(f, prefix, PR_DISPLAY_NAME, cp);
        auto address = usable_email(std::nullopt, as_view(read_string(f, prefix, PR_SMTP_ADDRESS, cp)));
        if (!address) {
            auto type = read_string(f, prefix, PR_ADDRTYPE, cp);
            address = usable_email(as_view(type), as_view(read_string(f, prefix, PR_EMAIL, cp)));
        }
        auto text = display_with_address(std::move(display), std::move(address));
        if (!text) continue;
        const auto kind = PropertyIndex::read(f, prefix, CHILD_HEADER_BYTES).u32(PR_RECIPIENT_TYPE);
        // An absent type compares unequal to both numbers, so recipients of a missing or other
        // type land in To.
        if (kind == 3u) d.bcc.push_back(std::move(*text));
        else if (kind == 2u) d.cc.push_back(std::move(*text));
        else d.to.push_back(std::move(*text));
    }
}

// Absent both when the property is missing and when filetime_to_iso gives no date for its value.
std::optional<std::string> date_of(const PropertyIndex& props, uint16_t id) {
    auto p = props.find(id);
    if (!p) return std::nullopt;
    return filetime_to_iso(p->value);
}

// Status 0 and numbers outside 1 to 4 both read as "Not Started".
std::string task_status(uint32_t v) {
    switch (v) {
        case 1: return "In Progress";
        case 2: return "Complete";
        case 3: return "Waiting on someone else";
        case 4: return "Deferred";
        default: return "Not Started";
    }
}

// Adds the fields particular to appointments, tasks and contacts, chosen by the lower-cased start
// of the message class, so "IPM.Schedule.Meeting.Request" counts as an appointment. The order of
// the add calls is the order of the lines in the Markdown, and absent values add no line.
void read_class_facts(MsgFile& f, const PropertyIndex& root, int32_t cp, MsgDocument& d) {
    const std::string cls = ascii_lower(d.message_class);
    auto& out = d.extra_fields;
    auto add = [&](const char* label, std::optional<std::string> value) {
        if (value) out.emplace_back(label, std::move(*value));
    };
    // Named properties have no fixed id: the file's own map turns a property set and name into the
    // id used in this file, and only that id can be found in the root index. Either lookup may
    // come back empty.
    auto named_fixed = [&](const nameid::NameIdMap& map, const nameid::Guid& set,
                           uint32_t name) -> std::optional<FixedProp> {
        auto id = nameid::lookup(map, set, name);
        if (!id) return std::nullopt;
        return root.find(*id);
    };
    auto named_date = [&](const nameid::NameIdMap& map, const nameid::Guid& set, uint32_t name) {
        auto p = named_fixed(map, set, name);
        return p ? filetime_to_iso(p->value) : std::nullopt;
    };
    if (cls.starts_with("ipm.appointment") || cls.starts_with("ipm.schedule")) {
        const auto map = nameid::parse(f);
        add("Start", named_date(map, nameid::PSETID_APPOINTMENT, 0x820D));
        add("End", named_date(map, nameid::PSETID_APPOINTMENT, 0x820E));
        // Location is a string, so its mapped id goes to read_string and not to the index of
        // fixed-size values.
        auto loc = nameid::lookup(map, nameid::PSETID_APPOINTMENT, 0x8208);
        add("Location", loc ? read_string(f, "", *loc, cp) : std::nullopt);
    } else if (cls.starts_with("ipm.task")) {
        const auto map = nameid::parse(f);
        add("Task Start", named_date(map, nameid::PSETID_TASK, 0x8104));
        add("Due", named_date(map, nameid::PSETID_TASK, 0x8105));
        if (auto s = named_fixed(map, nameid::PSETID_TASK, 0x8101))
            add("Status", task_status(static_cast<uint32_t>(s->value)));
        // The value holds the bits of a double fraction, so a stored 0.25 is shown as 25.
        if (auto p = named_fixed(map, nameid::PSETID_TASK, 0x8102)) add("% Complete", std::to_string(percent_of(p->value)));
    } else if (cls.starts_with("ipm.contact")) {
        // Contact fields have fixed ids, so the name map is not parsed for them.
        static constexpr std::pair<const char*, uint16_t> rows[] = {
            {"Company", 0x3A16},       {"Job Title", 0x3A17},    {"Department", 0x3A18}, {"Business Phone", 0x3A08},
            {"Mobile Phone", 0x3A1C},  {"Home Phone", 0x3A09},   {"Account", 0x3A00}};
        for (const auto& [label, id] : rows) add(label, read_string(f, "", id, cp));
    }
}

// The short text of an attached message: its header lines joined by hard breaks, then its body.
std::optional<std::string> embedded_text(MsgFile& f, const std::string& prefix, std::optional<std::string>& subject) {
    // The embedded message has its own property header and code page; the outer message's code
    // page is not passed down.
    const PropertyIndex props = PropertyIndex::read(f, prefix, EMBEDDED_HEADER_BYTES);
    const int32_t cp = static_cast<int32_t>(props.u32(PR_MESSAGE_CODEPAGE).value_or(DEFAULT_CODE_PAGE));
    // Handed back through the parameter as well, because read_attachments uses it to name an
    // attachment that has no file name.
    subject = read_string(f, prefix, PR_SUBJECT, cp);
    auto body = read_body(f, prefix, cp);
    auto sender = sender_of(f, prefix, cp);
    auto to = read_string(f, prefix, PR_DISPLAY_TO, cp);
    // The sent date is left out of this test, so a message with only a date counts as empty.
    if (!subject && !sender && !body && !to) return std::nullopt;
    std::vector<std::string> lines;
    if (subject) lines.push_back("**Subject:** " + *subject);
    if (sender) lines.push_back("**From:** " + *sender);
    if (to) lines.push_back("**To:** " + *to);
    if (auto sent = date_of(props, PR_CLIENT_SUBMIT_TIME)) lines.push_back("**Sent:** " + *sent);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Two blanks before the line feed are a Markdown hard break, which keeps the header lines
        // apart within one paragraph.
        if (i) text += "  \n";
        text += lines[i];
    }
    if (body) {
        if (!lines.empty()) text += "\n\n";
        text += *body;
    }
    return text;
}

// Lists each attachment, whatever its kind. Embedded messages also get their text and pictures
// their bytes in d.images; other data is read to test for a picture and then dropped.
void read_attachments(MsgFile& f, int32_t cp, MsgDocument& d) {
    for (const std::string& storage : child_storages(f, "__attach_version1.0")) {
        const std::string prefix = "/" + storage;
        Attachment a;
        // The long file name wins; the short one is used only when the long one is absent.
        a.name = read_string(f, prefix, PR_ATTACH_LONG_FILENAME, cp);
        if (!a.name) a.name = read_string(f, prefix, PR_ATTACH_FILENAME, cp);
        a.mime_type = read_string(f, prefix, PR_ATTACH_MIME_TAG, cp);
        const auto method = PropertyIndex::read(f, prefix, CHILD_HEADER_BYTES).u32(PR_ATTACH_METHOD);
        if (method == ATTACH_EMBEDDED_MSG) {
            std::optional<std::string> subject;
            a.embedded_text = embedded_text(f, substg_path(prefix, PR_ATTACH_DATA, "000D"), subject);
            // An unnamed attached message with the subject "Plan" is listed as "Plan.msg".
            if (!a.name && subject) a.name = *subject + ".msg";
        } else if (auto data = read_binary(f, prefix, PR_ATTACH_DATA); data && !data->empty()) {
            if (auto ext = picture_extension(as_view(a.name), as_view(a.mime_type), *data)) {
                // Saved under this name by callers, so only its last component is kept.
                auto base = image_naming::attachment_base_name(as_view(a.name));
                // The number counts pictures kept so far, not attachments: the first picture
                // without a usable name becomes "image_1.png" even if two documents came before
                // it. The list entry keeps the name as stored.
                std::string name = base ? std::move(*base) : fmt::format("image_{}{}", d.images.size() + 1, *ext);
                d.images.push_back(NamedImage{image_naming::safe_file_name(name), std::move(*data)});
            }
        }
        d.attachments.push_back(std::move(a));
    }
}

// Blank Markdown counts as no body, which lets read_body go on to its next source.
std::optional<std::string> html_body(std::string_view html) {
    std::string md = text::html::html_to_markdown_str(html);
    if (unicode::is_blank(md)) return std::nullopt;
    return md;
}

// The size test comes first, so data shorter than the signature is a mismatch and substr is not
// called past the end.
bool has_prefix_bytes(std::string_view data, std::string_view sig, size_t at = 0) {
    return data.size() >= at + sig.size() && data.substr(at, sig.size()) == sig;
}

}  // namespace

// Turns the bits of a double fraction into a whole percentage: 0.125 becomes 12.5 and rounds to
// 13.
int64_t percent_of(uint64_t bits) {
    const double v = std::bit_cast<double>(bits) * 100.0;
    // NaN would pass both range tests below, and converting it to an integer is undefined, so it
    // is settled here.
    if (std::isnan(v)) return 0;
    const double r = std::round(v);  // half away from zero
    // As a double this literal is 2^63, one above the largest int64_t. Equality must therefore
    // saturate too; infinities are caught by the same two tests.
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// Decides whether an attachment is a picture, and with which extension, from the name, then the
// MIME type, then the leading bytes. A name or type that is not recognised does not rule a picture
// out; it only passes the question on. The result includes the dot, and is empty when all three
// fail.
std::optional<std::string> picture_extension(std::optional<std::string_view> name,
                                             std::optional<std::string_view> mime_type, std::string_view data) {
    if (name) {
        const std::string n = ascii_lower(*name);
        for (const char* ext : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".tif", ".tiff"})
            if (n.ends_with(ext)) return std::string(ext);
    }
    if (mime_type) {
        // Parameters after the semicolon are cut off and case is ignored, so "image/JPEG; name=x"
        // gives ".jpg". The lower-cased copy must outlive m, which is a view into it.
        std::string t = ascii_lower(mime_type->substr(0, mime_type->find(';')));
        const std::string_view m = unicode::trim(t);
        if (m == "image/png") return ".png";
        if (m == "image/jpeg" || m == "image/jpg") return ".jpg";
        if (m == "image/gif") return ".gif";
        if (m == "image/bmp" || m == "image/x-ms-bmp") return ".bmp";
        if (m == "image/webp") return ".webp";
        if (m == "image/tiff") return ".tiff";
    }
    if (has_prefix_bytes(data, "\x89PNG\r\n\x1A\n")) return ".png";
    if (has_prefix_bytes(data, "\xFF\xD8\xFF")) return ".jpg";
    if (has_prefix_bytes(data, "GIF87a") || has_prefix_bytes(data, "GIF89a")) return ".gif";
    // In a RIFF file bytes 4 to 7 hold a size, so the format name is compared at offset 8.
    if (data.size() >= 13 && has_prefix_bytes(data, "RIFF") && has_prefix_bytes(data, "WEBP", 8)) return ".webp";
    if (has_prefix_bytes(data, "BM")) return ".bmp";
    // The lengths are explicit because the signatures contain a zero byte; built from the bare
    // literal, the second view would stop after "MM".
    if (has_prefix_bytes(data, std::string_view("II*\0", 4)) || has_prefix_bytes(data, std::string_view("MM\0*", 4)))
        return ".tiff";
    return std::nullopt;
}

// Tries the body's forms in turn: plain text, HTML as bytes, HTML as a string, compressed RTF.
// Plain text is taken as soon as it is present, whereas HTML that converts to blank text falls
// through to the next form. Used for the message itself with an empty prefix and for attached
// messages with theirs.
std::optional<std::string> read_body(MsgFile& f, std::string_view prefix, int32_t code_page) {
    // A plain-text body is not Markdown: written so that it reads back as it stands, "__init__",
    // "2*3*4" or a line "# x" keep every character in chunks.
    // Outlook keeps CR LF line ends; the Markdown has LF alone, as every other reader's.
    if (auto plain = read_string(f, prefix, PR_BODY, code_page))
        return text::md_escape::literal_block(encoding::normalize_newlines(std::move(*plain)));
    // As a binary value the HTML is still in its code page and has to be decoded first; the string
    // form below goes straight to the converter.
    if (auto html = read_binary(f, prefix, PR_HTML)) {
        if (auto md = html_body(decode_code_page(*html, code_page, false))) return md;
    }
    if (auto text = read_string(f, prefix, PR_HTML, code_page)) {
        if (auto md = html_body(*text)) return md;
    }
    auto rtf = read_binary(f, prefix, PR_RTF_COMPRESSED);
    if (!rtf) return std::nullopt;
    // The decoded size is paid for before decoding; a body the budget cannot pay for is none.
    if (!f.budget.debit(compressed_rtf::decompressed_bound(*rtf))) return std::nullopt;
    auto text = compressed_rtf::compressed_rtf_to_text(*rtf);
    // A compressed RTF body that cannot be read is no body: the message reads on without it.
    if (!text) return std::nullopt;
    // Success may still hold an absent value, when the RTF contained only white space.
    return std::move(text).value();
}

// Fills a document from the bytes of a .msg file. Only a container that cannot be opened, or one
// without any sign of a message, is an error; other missing properties leave their fields unset.
Expected<MsgDocument, std::string> extract_document_bytes(ByteView data) {
    auto opened = ole2::CompoundFile::open(data);
    if (!opened) return fmt::format("Not a valid .msg (CFB) file: {}", opened.error());
    ole2::CompoundFile& cf = *opened;
    // One budget, sized from the file, serves the whole message. The main body is read before the
    // attachments, so it draws on the budget ahead of the bodies of attached messages.
    auto budget = zip::DecompressionBudget::for_package(data.size());
    MsgFile f{cf, budget};

    // A missing root property header alone is tolerated: a readable body or subject is enough to
    // go on. The default code page serves here because only the presence of the strings matters.
    const PropertyIndex root = PropertyIndex::read(f, "", ROOT_HEADER_BYTES);
    if (!root.present() && !read_string(f, "", PR_BODY, DEFAULT_CODE_PAGE) &&
        !read_string(f, "", PR_SUBJECT, DEFAULT_CODE_PAGE))
        return std::string("Not an Outlook .msg file (no MAPI property streams found)");

    MsgDocument d;
    // The message code page has priority, then the internet one, then 1252. It must be settled
    // before the string reads below, which all take it.
    auto cp_prop = root.u32(PR_MESSAGE_CODEPAGE);
    if (!cp_prop) cp_prop = root.u32(PR_INTERNET_CPID);
    const int32_t cp = cp_prop ? static_cast<int32_t>(*cp_prop) : DEFAULT_CODE_PAGE;

    // Has to be set before read_class_facts runs, since the class selects which extra fields are
    // read.
    if (auto cls = read_string(f, "", PR_MESSAGE_CLASS, cp)) d.message_class = std::move(*cls);
    d.subject = read_string(f, "", PR_SUBJECT, cp);
    d.conversation_topic = read_string(f, "", PR_CONVERSATION_TOPIC, cp);
    d.sent_date = date_of(root, PR_CLIENT_SUBMIT_TIME);
    d.received_date = date_of(root, PR_DELIVERY_TIME);
    // Values other than 0 and 2 count as "Normal", which document_to_markdown does not print; a
    // missing property leaves the field unset.
    if (auto imp = root.u32(PR_IMPORTANCE)) d.importance = *imp == 0 ? "Low" : *imp == 2 ? "High" : "Normal";
    d.body = read_body(f, "", cp);
    d.from = sender_of(f, "", cp);
    read_recipients(f, cp, d);
    // Applies to each list separately, and only when no recipient storage filled it. The display
    // string is added whole: "A; B" becomes one entry, not two.
    auto fallback = [&](std::vector<std::string>& list, uint16_t id) {
        if (list.empty())
            if (auto s = read_string(f, "", id, cp)) list.push_back(std::move(*s));
    };
    fallback(d.to, PR_DISPLAY_TO);
    fallback(d.cc, PR_DISPLAY_CC);
    fallback(d.bcc, PR_DISPLAY_BCC);
    read_class_facts(f, root, cp, d);
    read_attachments(f, cp, d);
    return d;
}

// Writes the subject as a heading, then the header lines, the body and the attachment list. The
// document is taken by value so that its body can be moved out and its buffer reused.
std::string document_to_markdown(MsgDocument d) {
    std::string head;
    if (d.subject) head += fmt::format("# {}\n\n", *d.subject);
    std::vector<std::string> lines;
    auto joined = [](const std::vector<std::string>& v) {
        std::string s;
        for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
        return s;
    };
    if (d.from) lines.push_back("**From:** " + *d.from);
    if (!d.to.empty()) lines.push_back("**To:** " + joined(d.to));
    if (!d.cc.empty()) lines.push_back("**Cc:** " + joined(d.cc));
    if (d.sent_date) lines.push_back("**Sent:** " + *d.sent_date);
    if (d.importance && *d.importance != "Normal") lines.push_back("**Importance:** " + *d.importance);
    for (const auto& [label, value] : d.extra_fields) lines.push_back(fmt::format("**{}:** {}", label, value));
    if (!lines.empty()) {
        // From "A" and To "B", "C" give "**From:** A", a hard break, then "**To:** B, C"; the
        // blank line added after the loop separates them from the body.
        for (size_t i = 0; i < lines.size(); ++i) head += (i ? "  \n" : "") + lines[i];
        head += "\n\n";
    }
    std::string tail;
    if (!d.attachments.empty()) {
        tail += "## Attachments\n\n";
        for (const Attachment& a : d.attachments) {
            tail += fmt::format("- {}{}\n", a.name ? *a.name : "(unnamed)",
                                a.mime_type ? fmt::format(" ({})", *a.mime_type) : std::string());
            // The leading line feed makes a blank line after the list entry, so the attached
            // message's text starts a paragraph of its own.
            if (a.embedded_text) tail += fmt::format("\n{}\n", *a.embedded_text);
        }
    }
    // The body is most of the text: the lines around it go into the room it was given for its
    // escapes when they fit there, so that a body of megabytes is not copied (and its pages
    // faulted in) once more; otherwise the whole is made once, at its size.
    const std::string_view between = d.body ? "\n\n" : "";
    std::string body = d.body ? std::move(*d.body) : std::string();
    const size_t size = head.size() + body.size() + between.size() + tail.size();
    std::string out;
    // With 100 bytes of head, 1000 of body, 2 between and 50 of tail, a capacity of 1152 is
    // enough: the insert shifts the body in place and both appends fit without a reallocation.
    if (body.capacity() >= size) {
        out = std::move(body);
        out.insert(0, head);
    } else {
        out.reserve(size);
        out += head;
        out += body;
    }
    // Without a body this is empty, because the head already ends in a blank line.
    out += between;
    out += tail;
    // Removes the line feeds left at the end, such as the body's separator when there are no
    // attachments.
    text::prose::trim_in_place(out);
    return out;
}

}  // namespace brevora::msg::extract
