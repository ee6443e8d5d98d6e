#include "formats/mail/extract.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <new>
#include <unordered_map>

#include "base/error.h"
#include "base/file_io.h"
#include "codecs/encoding/encoding.h"
#include "codecs/image_naming.h"
#include "text/blocks/html/text.h"
#include "text/blocks/html/to_markdown.h"
#include "text/markdown_escape.h"
#include "codecs/unicode.h"
#include "codecs/encoding/text_encoding.h"
#include "runtime/huge_pages.h"

namespace brevora::mail::extract {

namespace {

std::optional<std::string> trimmed_or_none(std::string_view s) {
    std::string_view t = unicode::trim(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// Header values the parser leaves as written may hold bytes that are not UTF-8; every text of the
// document is valid UTF-8.
std::string valid_text(std::string s) {
    if (encoding::is_valid_utf8(s)) return s;
    return encoding::decode_utf8_lossy(s);
}

bool starts_with_image(const std::optional<std::string>& ct) { return ct && ct->starts_with("image/"); }

std::optional<std::string_view> as_view(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return std::string_view(*s);
}

// The attachment's name: Content-Disposition "filename", else Content-Type "name".
std::optional<std::string> attachment_name(const mail::mime::Part& p) {
    if (p.content_disposition)
        if (auto v = p.content_disposition->params.get("filename")) return valid_text(std::string(*v));
    if (p.content_type)
        if (auto v = p.content_type->params.get("name")) return valid_text(std::string(*v));
    return std::nullopt;
}

// The raw body bytes of a part, cut from the root part's span; none when they cannot be cut.
std::optional<std::string_view> raw_body_bytes(const mail::mime::Message& m, const mail::mime::Part& p) {
    if (m.parts.empty()) return std::nullopt;
    const mail::mime::Part& root = m.parts.front();
    std::string_view span;
    if (root.header_start <= root.end && root.end <= m.raw.size())
        span = m.raw.substr(root.header_start, root.end - root.header_start);
    size_t end = p.end < span.size() ? p.end : span.size();
    if (p.body_start > end) return std::nullopt;
    return span.substr(p.body_start, end - p.body_start);
}

// Plain text as Markdown text that reads back as written: a plain-text body is not Markdown, so
// "__init__", "2*3*4" or "[docs](https://e.com/d)" keep every character in chunks, and a line
// "# x" or "- x" stays a line.
std::string literal_text(std::string_view plain) { return text::md_escape::literal_block(plain); }

// Plain text taken from HTML as Markdown text: its character references decoded, and what they
// (or the text itself) would make markup escaped, so "&lt;b&gt;" stays the text "<b>" and a line
// "- x" stays a line, as in the HTML reader's own Markdown.
std::string literal_html_text(std::string_view plain) { return literal_text(text::html::decode_html_entities(plain)); }

// The body from the first text body, else the first HTML body; empty when both are blank.
// `from_html` tells which part the HTML body was when that gave the text.
std::string first_body(const mail::mime::Message& m, std::optional<size_t>& from_html) {
    const mail::mime::Part* first_text = m.text_body.empty() || m.text_body.front() >= m.parts.size()
                                       ? nullptr
                                       : &m.parts[m.text_body.front()];
    std::string converted;
    if (auto text = mail::mime::first_text_body(m, converted)) {
        std::string_view t = unicode::trim(*text);
        if (!t.empty()) {
            const float ratio = replacement_ratio(t);
            if (ratio > 0.0f && first_text && first_text->transfer_encoding == mail::mime::TransferEncoding::None) {
                // A body whose declared charset does not match its bytes: the bytes as UTF-8. Any
                // U+FFFD is enough to look, since whole bytes that are valid UTF-8 are the evidence: a
                // double-byte charset (GB2312, Big5) reads UTF-8 as other characters of its own, with
                // only the odd U+FFFD between them.
                auto raw = raw_body_bytes(m, *first_text);
                if (raw && encoding::is_valid_utf8(*raw) && replacement_ratio(*raw) < ratio)
                    return literal_text(unicode::trim(encoding::normalize_newlines(runtime::huge_copy(*raw))));
            }
            if (first_text && first_text->kind == mail::mime::BodyKind::Html) return literal_html_text(t);
            return literal_text(t);
        }
    }
    if (auto html_body = mail::mime::first_html_body(m)) {
        std::string md = text::html::html_to_markdown_str(*html_body);
        std::string_view t = unicode::trim(md);
        if (!t.empty()) {
            from_html = m.html_body.front();
            return std::string(t);
        }
    }
    return {};
}

// The text of a text-body part other than the first, trimmed; an HTML part is read as the first
// text body reads one (its plain text, character references decoded).
std::string other_body_text(const mail::mime::Part& p) {
    if (p.kind == mail::mime::BodyKind::Text) return literal_text(unicode::trim(p.content));
    if (p.kind != mail::mime::BodyKind::Html) return {};  // an inline picture
    std::string plain = mail::mime::html_to_text(p.content);
    return literal_html_text(unicode::trim(plain));
}

void append_paragraph(std::string& out, std::string_view text) {
    if (text.empty()) return;
    if (!out.empty()) out += "\n\n";
    out += text;
}

// The first body, then every further part of the text-body list in order: the other inline
// parts of a mixed message (a mailing list's footer, say) are body text as much as the first.
// The list holds one alternative of each multipart/alternative, so none is read twice.
std::string choose_body(const mail::mime::Message& m) {
    std::optional<size_t> from_html;
    std::string body = first_body(m, from_html);
    for (size_t k = 1; k < m.text_body.size(); ++k) {
        const size_t i = m.text_body[k];
        if (i >= m.parts.size() || i == from_html) continue;
        append_paragraph(body, other_body_text(m.parts[i]));
    }
    if (!body.empty()) return body;
    // No text or HTML body with text: every text part of the message that is prose.
    for (const auto& p : m.parts) {
        if (p.kind != mail::mime::BodyKind::Text) continue;
        if (is_non_prose_text(as_view(full_content_type(p)))) continue;
        append_paragraph(body, literal_text(unicode::trim(p.content)));
    }
    return body;
}

// Byte-identical pictures, found by hash so that many inline parts stay linear.
class PictureIndex {
public:
    bool contains(const ImageList& images, std::string_view bytes) const {
        auto [lo, hi] = by_hash_.equal_range(std::hash<std::string_view>{}(bytes));
        for (auto it = lo; it != hi; ++it)
            if (images[it->second].bytes == bytes) return true;
        return false;
    }
    void add(const ImageList& images, size_t i) {
        by_hash_.emplace(std::hash<std::string_view>{}(images[i].bytes), i);
    }

private:
    std::unordered_multimap<size_t, size_t> by_hash_;
};

}  // namespace

std::vector<std::string> format_addresses(const std::optional<std::vector<mail::mime::Address>>& list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (const auto& a : *list) {
        auto name = a.name ? trimmed_or_none(*a.name) : std::nullopt;
        auto addr = a.address ? trimmed_or_none(*a.address) : std::nullopt;
        if (name && addr) out.push_back(fmt::format("{} <{}>", *name, *addr));
        else if (name) out.push_back(std::move(*name));
        else if (addr) out.push_back(std::move(*addr));
    }
    return out;
}

std::vector<std::string> header_ids(const mail::mime::HeaderIds& ids) {
    if (const auto* one = std::get_if<std::string>(&ids)) return {*one};
    if (const auto* many = std::get_if<std::vector<std::string>>(&ids)) return *many;
    return {};
}

std::optional<std::string> full_content_type(const mail::mime::Part& part) {
    if (!part.content_type) return std::nullopt;
    if (!part.content_type->subtype) return valid_text(part.content_type->type);
    return valid_text(part.content_type->type + "/" + *part.content_type->subtype);
}

bool is_non_prose_text(std::optional<std::string_view> content_type) {
    if (!content_type || content_type->empty()) return false;
    std::string lower = ascii_lower(*content_type);
    return lower == "text/css" || lower == "text/javascript" || lower == "application/javascript";
}

float replacement_ratio(std::string_view text) {
    size_t chars = 0, bad = 0;
    for (size_t i = 0; i < text.size();) {
        if (unicode::next_cp(text, i) == 0xFFFD) ++bad;
        ++chars;
    }
    if (chars == 0) return 0.0f;
    return static_cast<float>(bad) / static_cast<float>(chars);
}

std::optional<std::string> readable_attachment_text(std::string_view text) {
    std::string_view t = unicode::trim(text);
    if (t.empty()) return std::nullopt;
    if (t.find('\0') != std::string_view::npos) return std::nullopt;
    uint64_t n = 0, printable = 0;
    for (size_t i = 0; i < t.size();) {
        char32_t c = unicode::next_cp(t, i);
        ++n;
        bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control || c == '\t' || c == '\n' || c == '\r') ++printable;
    }
    if (printable * 20 < n * 19) return std::nullopt;
    return std::string(t);
}

std::string_view image_ext(std::optional<std::string_view> ct) {
    if (!ct) return ".bin";
    auto has = [&](std::string_view s) { return ct->find(s) != std::string_view::npos; };
    if (has("png")) return ".png";
    if (has("jpeg") || has("jpg")) return ".jpg";
    if (has("gif")) return ".gif";
    if (has("webp")) return ".webp";
    if (has("bmp")) return ".bmp";
    return ".bin";
}

EmlDocument document_from_message(const mail::mime::Message& m) {
    EmlDocument d;
    if (auto s = mail::mime::subject(m)) d.subject = trimmed_or_none(*s);
    auto from = format_addresses(mail::mime::addresses(m, mail::mime::Field::From));
    if (!from.empty()) d.from = std::move(from.front());
    d.to = format_addresses(mail::mime::addresses(m, mail::mime::Field::To));
    d.cc = format_addresses(mail::mime::addresses(m, mail::mime::Field::Cc));
    d.bcc = format_addresses(mail::mime::addresses(m, mail::mime::Field::Bcc));
    d.date = mail::mime::date(m);
    d.message_id = mail::mime::message_id(m);
    d.in_reply_to = header_ids(mail::mime::header_ids(m, mail::mime::Field::InReplyTo));
    d.references = header_ids(mail::mime::header_ids(m, mail::mime::Field::References));
    d.body = choose_body(m);

    uint64_t counter = 0;
    auto generated = [&](std::string_view prefix, std::optional<std::string_view> ct) {
        return fmt::format("{}{}{}", prefix, ++counter, image_ext(ct));
    };
    PictureIndex index;
    auto add_picture = [&](std::string name, std::string bytes) {
        d.images.push_back(NamedImage{image_naming::safe_file_name(name), std::move(bytes)});
        index.add(d.images, d.images.size() - 1);
    };

    for (size_t i : m.attachments) {
        if (i >= m.parts.size()) continue;
        const mail::mime::Part& p = m.parts[i];
        EmlAttachment a;
        a.name = attachment_name(p);
        switch (p.kind) {
            case mail::mime::BodyKind::Multipart: continue;
            case mail::mime::BodyKind::Text:
                a.content_type = full_content_type(p);
                if (!is_non_prose_text(as_view(a.content_type)))
                    if (auto text = readable_attachment_text(p.content)) a.text = literal_text(*text);
                break;
            case mail::mime::BodyKind::Html:
                a.content_type = full_content_type(p);
                a.text = readable_attachment_text(text::html::html_to_markdown_str(p.content));
                break;
            case mail::mime::BodyKind::Binary:
            case mail::mime::BodyKind::InlineBinary:
                a.content_type = full_content_type(p);
                if (starts_with_image(a.content_type)) {
                    auto base = image_naming::attachment_base_name(as_view(a.name));
                    add_picture(base ? std::move(*base) : generated("image_", as_view(a.content_type)), p.content);
                }
                break;
            case mail::mime::BodyKind::Message: {
                a.content_type = "message/rfc822";
                if (p.message) {
                    EmlDocument inner = document_from_message(*p.message);
                    std::string md = document_to_markdown(inner, 3);
                    if (!md.empty()) a.text = std::move(md);
                    for (auto& img : inner.images) add_picture(std::move(img.name), std::move(img.bytes));
                }
                break;
            }
        }
        d.attachments.push_back(std::move(a));
    }

    for (const auto& p : m.parts) {
        if (p.kind != mail::mime::BodyKind::InlineBinary) continue;
        auto ct = full_content_type(p);
        if (!starts_with_image(ct)) continue;
        if (index.contains(d.images, p.content)) continue;
        add_picture(generated("inline_", as_view(ct)), p.content);
    }
    return d;
}

std::string document_to_markdown(const EmlDocument& d, unsigned heading_level) {
    unsigned level = heading_level == 0 ? 1 : (heading_level > 6 ? 6 : heading_level);
    std::string head;
    if (d.subject) head += fmt::format("{} {}\n\n", std::string(level, '#'), *d.subject);
    std::vector<std::string> lines;
    if (d.from) lines.push_back(fmt::format("**From:** {}", *d.from));
    if (!d.to.empty()) lines.push_back(fmt::format("**To:** {}", fmt::join(d.to, ", ")));
    if (!d.cc.empty()) lines.push_back(fmt::format("**Cc:** {}", fmt::join(d.cc, ", ")));
    if (d.date) lines.push_back(fmt::format("**Date:** {}", *d.date));
    if (!lines.empty()) {
        head += fmt::format("{}", fmt::join(lines, "  \n"));
        head += "\n\n";
    }
    // The body and the attachments' texts are most of the text: room for all of it is made at
    // once, so that a large one is copied once rather than again as the text grows, and freeing
    // the text leaves no thread's heap holding its size (huge_pages.h).
    size_t size = head.size() + d.body.size() + 32;
    for (const auto& a : d.attachments)
        size += 32 + (a.name ? a.name->size() : 0) + (a.content_type ? a.content_type->size() : 0) +
                (a.text ? a.text->size() : 0);
    std::string out;
    runtime::reserve_huge(out, size);
    out += head;
    if (!d.body.empty()) {
        out += d.body;
        out += "\n\n";
    }
    if (!d.attachments.empty()) {
        out += "## Attachments\n\n";
        for (const auto& a : d.attachments) {
            out += "- ";
            out += a.name ? std::string_view(*a.name) : std::string_view("(unnamed)");
            if (a.content_type) {
                out += " (";
                out += *a.content_type;
                out += ')';
            }
            out += "\n";
            if (a.text) {
                out += '\n';
                out += *a.text;
                out += '\n';
            }
        }
    }
    // Trimmed where it is: a copy would be a second text of the body's size.
    const std::string_view kept = unicode::trim(out);
    if (kept.empty()) return {};
    const size_t from = static_cast<size_t>(kept.data() - out.data());
    out.resize(from + kept.size());
    out.erase(0, from);
    return out;
}

namespace {

// Runs `read` on the parsed message; a fault of the parser or of `read` becomes the failure text
// "internal parser panic: {}", memory exhaustion excepted, which is the caller's to report.
template <typename Read>
std::optional<std::string> with_parsed(std::string_view data, Read&& read) {
    try {
        auto mail = mail::mime::parse(data);
        if (!mail) return std::string("not a parseable RFC822 message");
        read(mail->root());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return "internal parser panic: " + panic_message(std::current_exception());
    }
    return std::nullopt;
}

}  // namespace

ParsedMessage parse_message_bytes(std::string_view data) {
    ParsedMessage out;
    std::optional<std::string> failure =
        with_parsed(data, [&](const mail::mime::Message& m) { out.document = document_from_message(m); });
    if (failure) {
        out.document.reset();
        out.error = std::move(*failure);
    }
    return out;
}

std::optional<std::string> html_body_of_bytes(std::string_view data) {
    std::optional<std::string> html;
    if (with_parsed(data, [&](const mail::mime::Message& m) { html = mail::mime::first_html_body(m); })) return {};
    return html;
}

}  // namespace brevora::mail::extract
