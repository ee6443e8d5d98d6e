/*
 * Cuts a mailbox into messages at its "From " lines and writes them as one Markdown text with a
 * numbered section each. split_mbox walks the data line by line and hands back pieces that mostly
 * view the input, so the data must outlive them. mbox_to_markdown then parses each piece, and one
 * that fails is noted and passed over. The messages and section offsets it collects grow together
 * and stay parallel.
 */
#include "formats/eml/mbox.h"

#include <fmt/format.h>

#include "formats/eml/extract.h"
#include "platform/image_naming.h"
#include "platform/unicode.h"

namespace brevora::eml::mbox {

namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

// Judges what follows "From ": "a@b Thu Jan 1 00:00:00 1970" passes for its colon and digits, "the
// start" fails.
bool separator_rest_ok(std::string_view rest) {
    rest = trim_ascii(rest);
    if (rest.empty() || rest == "-") return true;
    bool colon = rest.find(':') != std::string_view::npos;
    bool digit = false;
    for (char c : rest)
        if (c >= '0' && c <= '9') digit = true;
    return colon && digit;
}

bool looks_like_header(std::string_view line) {
    // The name must be printable ASCII without spaces, with its colon among the first 100
    // characters. A line feed fails the range test, so the scan never runs on into a later line.
    for (size_t i = 0; i < line.size() && i < 100; ++i) {
        char c = line[i];
        if (c == ':') return i >= 1;
        if (c < 0x21 || c > 0x7E) return false;
    }
    return false;
}

// ">From ", ">>From " ...: the escaped form of a body line that began "From ".
bool is_escaped_from(std::string_view line) {
    // At least one ">" is required; a plain "From " line is not an escaped one.
    size_t i = 0;
    while (i < line.size() && line[i] == '>') ++i;
    return i > 0 && line.substr(i).starts_with("From ");
}

}  // namespace

std::vector<MboxPiece> split_mbox(std::string_view data) {
    std::vector<MboxPiece> out;
    // The current message: a view from `start`, copied into `owned` once a line was unescaped.
    size_t start = 0, end = 0;
    // `has_buffer` means a message has begun, `owning` that its text now lives in `owned` instead
    // of the view.
    bool has_buffer = false, owning = false;
    std::string owned;
    auto flush = [&] {
        // Two separators in a row, or empty data, therefore give no empty piece.
        if (!has_buffer) return;
        MboxPiece p;
        if (owning) {
            p.owned = std::move(owned);
            p.is_owned = true;
        } else {
            p.view = data.substr(start, end - start);
        }
        out.push_back(std::move(p));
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
            } else if (separator_rest_ok(line.substr(5))) {
                // A sentence such as "From 3: go" passes the first test, so the next line must
                // also open like a header. A "From " line that ends the data stays body text.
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
                    // Copies the message's earlier lines, which are still unchanged and contiguous
                    // in the data.
                    owned.assign(data.substr(start, pos - start));
                    owning = true;
                }
                // Drops a single ">", so ">>From " becomes ">From ".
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
    return out;
}

MboxLoad mbox_to_markdown(std::string_view data) {
    MboxLoad load;
    auto pieces = split_mbox(data);
    load.message_count = pieces.size();
    std::string md = fmt::format("# Mailbox \u2014 {} message{}\n\n", pieces.size(), pieces.size() == 1 ? "" : "s");
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Counts every piece, so numbers keep their place in the mailbox: if the second of three
        // fails, the sections are 1 and 3.
        const uint64_t n = i + 1;
        auto parsed = extract::parse_message_bytes(pieces[i].bytes());
        if (!parsed.document) {
            load.skipped.push_back(fmt::format("message {}: {}", n, parsed.error));
            continue;
        }
        auto& doc = *parsed.document;
        MboxMessageInfo info;
        info.message_index = n;
        info.subject = doc.subject;
        info.from = doc.from;
        info.date = doc.date;
        info.message_id = doc.message_id;
        info.in_reply_to = doc.in_reply_to;
        info.references = doc.references;
        load.messages.push_back(std::move(info));
        // Taken before the heading is appended, so it points at its first "#".
        load.section_offsets.push_back(md.size());
        md += fmt::format("## Message {}\n\n", n);
        md += extract::document_to_markdown(doc, 3);
        md += "\n\n";
        // The message number goes into the name to tell apart pictures that share one across
        // messages.
        for (auto& img : doc.images)
            load.images.push_back(
                NamedImage{image_naming::safe_file_name(fmt::format("msg{}_{}", n, img.name)), std::move(img.bytes)});
        // The piece is not needed any more; a copied one gives its memory back now.
        pieces[i] = MboxPiece{};
    }
    // The text starts with "#", so trimming takes only from the end and the offsets stay right.
    load.markdown = std::string(unicode::trim(md));
    return load;
}

}  // namespace brevora::eml::mbox
