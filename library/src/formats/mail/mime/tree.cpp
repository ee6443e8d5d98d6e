// The part tree of a message: headers, then multipart bodies split at delimiter lines, with the
// open boundaries on an explicit stack. Nested messages are parsed from a work queue, not by
// recursion, so neither nesting depth nor part count reaches the machine stack.
#include <deque>

#include "base/core_limits.h"
#include "formats/mail/mime/internal.h"
#include "formats/mail/mime/lines.h"
#include "formats/mail/mime/structure.h"
#include "runtime/huge_pages.h"

namespace brevora::mail::mime {

using mail::mime::detail::Kept;
using mail::mime::detail::Line;

class Builder {
public:
    std::unique_ptr<Mail> run(std::string_view data);

private:
    struct Job {
        Message* message;
        size_t level;  // container level of its root part
    };
    struct Frame {
        std::string boundary;
        size_t part;          // the multipart's index
        size_t child = NONE;  // the child being read, when it is a leaf or still in its header
        size_t close_end = 0;
        bool seen = false;    // a delimiter was found
        bool closed = false;  // the close delimiter was found
    };
    struct Headers {
        std::optional<std::string> content_type, disposition, cte;
    };
    static constexpr size_t NONE = static_cast<size_t>(-1);

    void parse_message(Message& m, size_t level);
    size_t begin_part(Message& m, size_t header_start, size_t parent, size_t level, bool counted = false);
    void end_headers(Message& m, size_t body_start);
    void close_leaf(Message& m, size_t idx, size_t end);
    void close_frame(Message& m, size_t end);

    std::unique_ptr<Mail> mail_;
    std::deque<Job> jobs_;
    size_t part_count_ = 0;

    // State of the message being parsed.
    std::vector<Frame> stack_;
    std::vector<size_t> levels_;  // container level per part
    std::vector<char> closed_;    // per part: its body was decoded
    Headers headers_;
    size_t cur_ = NONE;  // the part whose header is being read
    std::optional<std::string>* field_ = nullptr;  // the kept field that folded lines extend
    bool had_field_ = false;                        // the current header has a field so far
};

namespace {

bool only_white_space(std::string_view s) {
    for (char c : s)
        if (!mail::mime::detail::is_space(c) && c != '\f' && c != '\v') return false;
    return true;
}

bool only_blanks(std::string_view line) {
    for (char c : line)
        if (!mail::mime::detail::is_blank(c)) return false;
    return true;
}

// A text part written flowed or enriched gets the text its lines stand for.
void decode_text_form(Part& p) {
    const ContentType& ct = *p.content_type;
    if (ct.subtype == "enriched") {
        p.content = enriched_to_text(p.content);
    } else if (ct.subtype == "plain") {
        auto format = ct.params.get("format");
        if (!format || !mail::mime::detail::iequals(mail::mime::detail::trim(*format), "flowed")) return;
        auto delsp = ct.params.get("delsp");
        p.content = decode_flowed(p.content, delsp && mail::mime::detail::iequals(mail::mime::detail::trim(*delsp), "yes"));
    }
}

bool is_digest(const Part& p) {
    return p.content_type && p.content_type->type == "multipart" && p.content_type->subtype == "digest";
}

}  // namespace

size_t Builder::begin_part(Message& m, size_t header_start, size_t parent, size_t level, bool counted) {
    if (!counted) ++part_count_;
    Part& p = m.parts.emplace_back();
    p.header_start = p.body_start = p.end = header_start;
    p.parent = parent;
    levels_.push_back(level);
    closed_.push_back(0);
    headers_ = Headers{};
    field_ = nullptr;
    had_field_ = false;
    cur_ = m.parts.size() - 1;
    return cur_;
}

// Ends the header of the current part and decides what its body is.
void Builder::end_headers(Message& m, size_t body_start) {
    const size_t idx = cur_;
    cur_ = NONE;
    field_ = nullptr;
    Part& p = m.parts[idx];
    p.body_start = body_start;
    p.end = body_start;
    if (headers_.content_type) {
        p.content_type = parse_content_type(*headers_.content_type);
        // A type that is not "type/subtype" (a bare "BINARY", say) is text/plain, the default.
        if (p.content_type->type.empty() || !p.content_type->subtype || p.content_type->subtype->empty()) {
            p.content_type->type = "text";
            p.content_type->subtype = "plain";
        }
    }
    if (headers_.disposition) p.content_disposition = parse_content_disposition(*headers_.disposition);
    if (headers_.cte) p.transfer_encoding = parse_transfer_encoding(*headers_.cte);
    headers_ = Headers{};

    const bool in_digest = p.parent != NO_PARENT && is_digest(m.parts[p.parent]);
    std::string_view type = p.content_type ? std::string_view(p.content_type->type) : (in_digest ? "message" : "text");
    std::string_view sub = in_digest ? "rfc822" : "plain";
    if (p.content_type) sub = p.content_type->subtype ? std::string_view(*p.content_type->subtype) : std::string_view();
    const bool open = levels_[idx] < limits::MIME_MAX_DEPTH;
    if (type == "multipart") {
        auto boundary = p.content_type->params.get("boundary");
        if (!boundary || boundary->empty()) {
            p.kind = BodyKind::Text;  // nothing to split at: the body is text
        } else if (!open) {
            p.kind = BodyKind::Binary;
        } else {
            p.kind = BodyKind::Multipart;
            stack_.push_back(Frame{std::string(*boundary), idx});
        }
    } else if (type == "message" && (sub == "rfc822" || sub == "global" || sub == "news")) {
        p.kind = open ? BodyKind::Message : BodyKind::Binary;
    } else if (type == "text") {
        p.kind = sub == "html" ? BodyKind::Html : BodyKind::Text;
    } else {
        p.kind = BodyKind::Binary;
    }
    if (p.kind != BodyKind::Multipart && !stack_.empty()) stack_.back().child = idx;
}

// The leaf `idx` ends at `end`: its body is decoded now, once.
void Builder::close_leaf(Message& m, size_t idx, size_t end) {
    if (cur_ == idx) {
        end_headers(m, std::max(end, m.parts[idx].header_start));
        // A multipart whose header was cut short has no delimiter: close_frame makes it text.
        if (m.parts[idx].kind == BodyKind::Multipart) {
            close_frame(m, end);
            return;
        }
    }
    Part& p = m.parts[idx];
    if (p.kind == BodyKind::Multipart || closed_[idx]) return;  // a multipart closes through its frame
    closed_[idx] = 1;
    p.end = std::max(end, p.body_start);
    std::string_view body = m.raw.substr(p.body_start, p.end - p.body_start);
    std::string decoded;
    // A text part labelled base64 whose body is plain text keeps it as it stands: decoding it
    // would turn every word into noise.
    const bool text_kind = p.kind == BodyKind::Text || p.kind == BodyKind::Html;
    if (p.transfer_encoding == TransferEncoding::Base64 && text_kind && !is_base64_text(body))
        p.transfer_encoding = TransferEncoding::None;
    if (p.transfer_encoding == TransferEncoding::Base64) decoded = decode_base64(body);
    else if (p.transfer_encoding == TransferEncoding::QuotedPrintable) decoded = decode_quoted_printable(body);
    std::string_view bytes = p.transfer_encoding == TransferEncoding::None ? body : std::string_view(decoded);

    switch (p.kind) {
    case BodyKind::Text:
    case BodyKind::Html: {
        std::optional<std::string_view> charset;
        if (p.content_type) charset = p.content_type->params.get("charset");
        p.content = decode_charset(bytes, charset, p.kind == BodyKind::Html);
        if (p.kind == BodyKind::Text && p.content_type) decode_text_form(p);
        break;
    }
    case BodyKind::Message: {
        if (only_white_space(bytes) || part_count_ >= limits::MIME_MAX_PARTS) {
            p.kind = BodyKind::Binary;
            p.content = runtime::huge_copy(bytes);
            break;
        }
        std::string_view raw = bytes;
        if (p.transfer_encoding != TransferEncoding::None)
            raw = *mail_->nested_raw_.emplace_back(std::make_unique<std::string>(std::move(decoded)));
        ++part_count_;  // its root part, counted now: the queue parses it later
        Message& nested = *mail_->messages_.emplace_back(std::make_unique<Message>());
        nested.raw = raw;
        p.message = &nested;
        jobs_.push_back(Job{&nested, levels_[idx] + 1});
        break;
    }
    default:
        p.content = runtime::huge_copy(bytes);
        break;
    }
}

// Pops the innermost frame, ending its multipart (and any open child) at `end`.
void Builder::close_frame(Message& m, size_t end) {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (f.child != NONE) close_leaf(m, f.child, end);
    Part& p = m.parts[f.part];
    if (!f.seen) {
        // No delimiter ever: the multipart is one text/plain leaf.
        p.kind = BodyKind::Text;
        close_leaf(m, f.part, end);
    } else {
        p.end = f.closed ? f.close_end : std::max(end, p.body_start);
    }
    if (!stack_.empty() && stack_.back().child == f.part) stack_.back().child = NONE;
}

void Builder::parse_message(Message& m, size_t level) {
    const std::string_view s = m.raw;
    stack_.clear();
    levels_.clear();
    closed_.clear();
    begin_part(m, 0, NO_PARENT, level, /*counted=*/level > 0);
    bool first_line = true;
    size_t pos = 0;
    while (pos < s.size()) {
        const Line line = mail::mime::detail::line_at(s, pos);
        std::string_view text = s.substr(line.start, line.content_end - line.start);

        // A delimiter line of an open multipart, innermost first.
        if (!stack_.empty() && text.size() >= 2 && text[0] == '-' && text[1] == '-' &&
            part_count_ < limits::MIME_MAX_PARTS) {
            size_t j = stack_.size();
            bool close = false;
            while (j > 0 && !mail::mime::detail::is_delimiter(text, stack_[j - 1].boundary, close)) --j;
            if (j > 0) {
                const size_t end = line.start - mail::mime::detail::break_before(s, line.start);
                while (stack_.size() > j) close_frame(m, end);
                if (size_t child = stack_.back().child; child != NONE) {
                    stack_.back().child = NONE;
                    close_leaf(m, child, end);
                }
                Frame& f = stack_.back();
                f.seen = true;
                if (close) {
                    // The rest up to an outer delimiter is epilogue; a child that reused this
                    // boundary hands the following delimiters back to its parent.
                    f.closed = true;
                    f.close_end = line.content_end;
                    close_frame(m, end);
                } else {
                    const size_t parent = f.part;
                    begin_part(m, line.next, parent, levels_[parent] + 1);
                    stack_.back().child = cur_;
                }
                pos = line.next;
                first_line = false;
                continue;
            }
        }

        if (cur_ == NONE) {
            // A body line: only delimiters matter, and without open multiparts there are none.
            pos = stack_.empty() ? s.size() : line.next;
            continue;
        }

        Kept kept;
        std::string_view value;
        if (cur_ == 0 && !had_field_) {
            // Blank lines before a message's first header are passed over, and blanks before
            // that header, as mail clients do.
            if (only_blanks(text)) {
                pos = line.next;
                continue;
            }
            size_t b = 0;
            while (b < text.size() && mail::mime::detail::is_blank(text[b])) ++b;
            if (b > 0 && mail::mime::detail::read_field(text.substr(b), kept, value)) text.remove_prefix(b);
        }
        if (mail::mime::detail::read_field(text, kept, value)) {
            std::optional<std::string>* target = nullptr;
            const bool root = cur_ == 0;
            switch (kept) {
            case Kept::ContentType: target = &headers_.content_type; break;
            case Kept::ContentDisposition: target = &headers_.disposition; break;
            case Kept::ContentTransferEncoding: target = &headers_.cte; break;
            case Kept::None: break;
            default:
                if (root) target = &m.fields[static_cast<size_t>(kept)];
                break;
            }
            // The first occurrence wins.
            field_ = (target && !*target) ? target : nullptr;
            if (field_) field_->emplace(value);
            had_field_ = true;
        } else if (!text.empty() && mail::mime::detail::is_blank(text[0]) && had_field_) {
            if (field_) (*field_)->append(text);
        } else if (first_line && cur_ == 0 && text.substr(0, 5) == "From ") {
            // A saved mailbox separator.
        } else {
            // The body starts: an empty line is dropped, any other line belongs to the body.
            if (text.empty()) {
                end_headers(m, line.next);
                pos = line.next;
            } else {
                end_headers(m, line.start);
            }
            first_line = false;
            continue;
        }
        first_line = false;
        pos = line.next;
    }
    // Whatever is still open ends with the input; the root part always spans all of it.
    if (cur_ == 0) end_headers(m, s.size());
    while (!stack_.empty()) close_frame(m, s.size());
    close_leaf(m, 0, s.size());
    m.parts.front().end = s.size();
    build_structure(m);
}

std::unique_ptr<Mail> Builder::run(std::string_view data) {
    if (only_white_space(data)) return nullptr;
    mail_ = std::make_unique<Mail>();
    Message& root = *mail_->messages_.emplace_back(std::make_unique<Message>());
    root.raw = data;
    jobs_.push_back(Job{&root, 0});
    while (!jobs_.empty()) {
        Job job = jobs_.front();
        jobs_.pop_front();
        parse_message(*job.message, job.level);
    }
    return std::move(mail_);
}

std::unique_ptr<Mail> parse(std::string_view data) { return Builder().run(data); }

}  // namespace brevora::mail::mime
