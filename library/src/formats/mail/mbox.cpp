#include "formats/mail/mbox.h"

#include <fmt/format.h>

#include <iterator>

#include "formats/mail/extract.h"
#include "codecs/image_naming.h"
#include "codecs/unicode.h"

namespace brevora::mail::mbox {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

bool separator_rest_ok(std::string_view rest) {
    rest = trim_ascii(rest);
    if (rest.empty() || rest == "-") return true;
    bool colon = rest.find(':') != std::string_view::npos;
    bool digit = false;
    for (char c : rest)
        if (c >= '0' && c <= '9') digit = true;
    return colon && digit;
}

bool is_digits(std::string_view s, size_t min, size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A whole envelope line as mailbox writers put it, "From sender Wed Mar  5 10:00:00 2025" (a time
// zone may stand before or after the year): no body sentence reads like that, so it parts
// messages even when the message under it has no header lines.
bool is_envelope(std::string_view rest) {
    std::string_view words[8];
    size_t n = 0;
    for (size_t i = 0; i < rest.size() && n <= 7;) {
        if (is_ascii_space(rest[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < rest.size() && !is_ascii_space(rest[j])) ++j;
        words[n++] = rest.substr(i, j - i);
        i = j;
    }
    if (n < 6 || n > 7) return false;
    static constexpr std::string_view DAYS[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::string_view MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    bool day = false, month = false;
    for (std::string_view d : DAYS) day = day || words[1] == d;
    for (std::string_view m : MONTHS) month = month || words[2] == m;
    const std::string_view time = words[4];
    const bool clock = time.size() >= 5 && is_digits(time.substr(0, 2), 2, 2) && time[2] == ':' &&
                       is_digits(time.substr(3, 2), 2, 2);
    return day && month && is_digits(words[3], 1, 2) && clock &&
           (is_digits(words[5], 4, 4) || (n == 7 && is_digits(words[6], 4, 4)));
}

bool looks_like_header(std::string_view line) {
    for (size_t i = 0; i < line.size() && i < 100; ++i) {
        char c = line[i];
        if (c == ':') return i >= 1;
        if (c < 0x21 || c > 0x7E) return false;
    }
    return false;
}

// ">From ", ">>From " ...: the escaped form of a body line that began "From ".
bool is_escaped_from(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && line[i] == '>') ++i;
    return i > 0 && line.substr(i).starts_with("From ");
}

}  // namespace

namespace {

// Hands each message of the mailbox to `on_piece` as soon as its end is seen, so that a message is
// read while its bytes are still in cache, and no list of every message is held.
template <typename OnPiece>
void for_each_piece(std::string_view data, OnPiece&& on_piece) {
    // The current message: a view from `start`, copied into `owned` once a line was unescaped.
    size_t start = 0, end = 0;
    bool has_buffer = false, owning = false;
    std::string owned;
    auto flush = [&] {
        if (!has_buffer) return;
        MboxPiece p;
        if (owning) {
            p.owned = std::move(owned);
            p.is_owned = true;
        } else {
            p.view = data.substr(start, end - start);
        }
        on_piece(std::move(p));
        owned.clear();
        has_buffer = owning = false;
    };
    size_t pos = 0;
    bool first = true;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        size_t line_end = nl == std::string_view::npos ? data.size() : nl + 1;
        std::string_view line = data.substr(pos, line_end - pos);
        bool separator = false;
        if (line.starts_with("From ")) {
            if (first) {
                separator = true;
            } else if (is_envelope(line.substr(5))) {
                separator = true;
            } else if (separator_rest_ok(line.substr(5))) {
                std::string_view next = data.substr(line_end);
                separator = !next.empty() && looks_like_header(next);
            }
        }
        if (separator) {
            flush();
        } else {
            if (!has_buffer) {
                has_buffer = true;
                start = pos;
            }
            if (is_escaped_from(line)) {
                if (!owning) {
                    owned.assign(data.substr(start, pos - start));
                    owning = true;
                }
                owned.append(line.substr(1));
            } else if (owning) {
                owned.append(line);
            }
            end = line_end;
        }
        first = false;
        pos = line_end;
    }
    flush();
}

}  // namespace

std::vector<MboxPiece> split_mbox(std::string_view data) {
    std::vector<MboxPiece> out;
    for_each_piece(data, [&out](MboxPiece p) { out.push_back(std::move(p)); });
    return out;
}

MboxLoad mbox_to_markdown(std::string_view data) {
    MboxLoad load;
    // The sections are written first and the title, which counts them, put in front at the end.
    // A mailbox's Markdown is rarely longer than the mailbox: room for it once spares the copies
    // of growth (pages reserved and never written cost nothing).
    std::string& md = load.markdown;
    md.reserve(data.size() + 64);
    for_each_piece(data, [&](const MboxPiece& piece) {
        const uint64_t n = ++load.message_count;
        auto parsed = extract::parse_message_bytes(piece.bytes());
        if (!parsed.document) {
            load.skipped.push_back(fmt::format("message {}: {}", n, parsed.error));
            return;
        }
        auto& doc = *parsed.document;
        load.section_offsets.push_back(md.size());
        fmt::format_to(std::back_inserter(md), "## Message {}\n\n", n);
        md += extract::document_to_markdown(doc, 3);
        md += "\n\n";
        // Written, the message gives its facts up to its chunks' keys.
        auto shared = [](auto&& value) {
            MetaValue v(std::move(value));
            const auto* text = v.get_if<std::string>();
            const auto* texts = v.get_if<std::vector<std::string>>();
            // What a copy holds in place (a text of up to 15 bytes, an empty list) stays a copy.
            if ((text && text->size() > 15) || (texts && !texts->empty()))
                return MetaValue(std::make_shared<const MetaValue>(std::move(v)));
            return v;
        };
        MboxMessageInfo info;
        info.message_index = n;
        info.subject = shared(std::move(doc.subject));
        info.from = shared(std::move(doc.from));
        info.date = shared(std::move(doc.date));
        info.message_id = shared(std::move(doc.message_id));
        info.in_reply_to = shared(std::move(doc.in_reply_to));
        info.references = shared(std::move(doc.references));
        load.messages.push_back(std::move(info));
        for (auto& img : doc.images)
            load.images.push_back(
                NamedImage{image_naming::safe_file_name(fmt::format("msg{}_{}", n, img.name)), std::move(img.bytes)});
    });
    const std::string title = fmt::format("# Mailbox \u2014 {} message{}\n\n", load.message_count,
                                          load.message_count == 1 ? "" : "s");
    md.insert(0, title);
    for (size_t& at : load.section_offsets) at += title.size();
    // The title leads, so only the end can need trimming.
    md.resize(unicode::trim_end(md).size());
    return load;
}

}  // namespace brevora::mail::mbox
