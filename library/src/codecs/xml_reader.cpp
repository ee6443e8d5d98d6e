/*
 * Turns XML bytes into events, one token per call of next, from a slice or from a buffer that fill
 * tops up. next picks a scanner by the token's first byte; the scanner reports Done, Fail or More,
 * and More leads to a refill and another call of the same scanner. The resume state is relative to
 * pos_, which moves only once a token is complete, so a refill may shift the buffer under a
 * half-read token and an error still names the token's start. Attribute parsing and unescape work
 * apart from this, on views a caller already has.
 */
#include "codecs/xml_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "codecs/encoding/encoding.h"
#include "codecs/encoding/entities.h"
#include "codecs/unicode.h"

namespace brevora::xml {
namespace {

constexpr size_t BLANKS_HELD_MAX = limits::XML_BLANKS_HELD_MAX_BYTES;

inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_quote(char c) { return c == '"' || c == '\''; }

// A name as shown in a message: at most 64 bytes, invalid UTF-8 replaced, so a hostile name
// neither bloats the message nor breaks its encoding.
std::string shown(std::string_view name) {
    // The cut counts bytes and may split a character, so decoding comes after it and replaces the
    // broken tail. A name of 65 bytes shows its first 64 and "...".
    constexpr size_t MAXIMUM = 64;
    if (name.size() <= MAXIMUM) return encoding::decode_utf8_lossy(name);
    return encoding::decode_utf8_lossy(name.substr(0, MAXIMUM)) + "...";
}

// Equality of short names without a library call per end tag.
inline bool same_bytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

std::string_view after_ws(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && is_ws(s[i])) ++i;
    return s.substr(i);
}

}  // namespace

std::string_view kind_name(EventKind kind) {
    switch (kind) {
        case EventKind::Start: return "Start";
        case EventKind::End: return "End";
        case EventKind::Empty: return "Empty";
        case EventKind::Text: return "Text";
        case EventKind::CData: return "CData";
        case EventKind::Reference: return "Reference";
        case EventKind::Comment: return "Comment";
        case EventKind::Decl: return "Decl";
        case EventKind::PI: return "PI";
        case EventKind::DocType: return "DocType";
        case EventKind::Eof: return "Eof";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

std::string Error::describe() const { return fmt::format("{} at byte {}", message, position); }

// ---- attributes ----

// Byte classes inside a tag; everything else is an ordinary byte.
enum : uint8_t { ORDINARY, GT, LT, EQ, QUOTE, SPACE };
// ORDINARY is 0, so the zeroed table already classes each byte not set here as ordinary. Indexes
// must be cast to unsigned char first, since a plain char may be negative.
constexpr auto TAG_CLASS = [] {
    std::array<uint8_t, 256> t{};
    t['>'] = GT;
    t['<'] = LT;
    t['='] = EQ;
    t['"'] = QUOTE;
    t['\''] = QUOTE;
    for (unsigned char c : {' ', '\t', '\n', '\r'}) t[c] = SPACE;
    return t;
}();

// Parses one item from pos_ into cur_. Each path that yields an item leaves pos_ beyond that
// item's first byte, so iteration ends whatever the bytes are. White space between items is
// skipped but not required: a="1"b="2" gives two good attributes.
void Attributes::iterator::advance() {
    const std::string_view b = body_;
    size_t i = pos_;
    while (i < b.size() && is_ws(b[i])) ++i;
    if (i >= b.size()) {
        at_end_ = true;
        pos_ = b.size();
        return;
    }
    at_end_ = false;
    // Clears the value and error of the item before, which would otherwise show through in this
    // one.
    cur_ = Attribute{};
    const size_t start = i;
    auto skip_ws = [&](size_t j) {
        while (j < b.size() && is_ws(b[j])) ++j;
        return j;
    };
    // A malformed item runs up to the next white space; a value quoted right after its "=" is
    // passed whole, as the tag scanner does.
    auto malformed = [&](size_t j, const char* why) {
        // With a=="x y" the first "=" is already consumed and j is at the second; the quoted part
        // is passed as one piece, so the space in it does not split the item in two.
        if (j < b.size() && b[j] == '=') {
            j = skip_ws(j + 1);
            if (j < b.size() && is_quote(b[j])) {
                size_t close = b.find(b[j], j + 1);
                j = close == std::string_view::npos ? b.size() : close + 1;
            }
        }
        while (j < b.size() && !is_ws(b[j])) ++j;
        cur_.name = b.substr(start, j - start);
        cur_.error = why;
        pos_ = j;
    };
    size_t name_end = i;
    while (name_end < b.size()) {
        const uint8_t k = TAG_CLASS[static_cast<unsigned char>(b[name_end])];
        if (k == SPACE || k == EQ) break;
        ++name_end;
    }
    // The item begins with "=", as in ="x" b="1": the error item covers ="x" and the next call
    // starts at b.
    if (name_end == start) return malformed(start, "attribute without a name");
    size_t j = skip_ws(name_end);
    if (j >= b.size() || b[j] != '=') {
        cur_.name = b.substr(start, name_end - start);
        cur_.error = "attribute without a value";
        // Resumes right after the name and not at j, so in a b="1" the lone a is an error item and
        // b is still read as a good attribute.
        pos_ = name_end;
        return;
    }
    j = skip_ws(j + 1);
    if (j >= b.size()) {
        cur_.name = b.substr(start, name_end - start);
        cur_.error = "attribute without a value";
        pos_ = j;
        return;
    }
    if (!is_quote(b[j])) return malformed(j, "attribute value not quoted");
    size_t close = b.find(b[j], j + 1);
    // A declaration can get here, because its end is the first "?>" whether or not a quote is
    // open. The rest of the body then becomes one error item.
    if (close == std::string_view::npos) {
        cur_.name = b.substr(start);
        cur_.error = "attribute value not closed";
        pos_ = b.size();
        return;
    }
    cur_.name = b.substr(start, name_end - start);
    cur_.value = b.substr(j + 1, close - j - 1);
    pos_ = close + 1;
}

// ---- reader ----

Reader::Reader(std::string_view bytes) : data_(bytes.data()), len_(bytes.size()), at_end_(true) {}

// A capacity of 0 would stay 0 when doubled and would ask the source for 0 bytes, hence the
// minimum of 1. len_ starts at 0, so the first call of next has to fill.
Reader::Reader(Source& source, size_t buffer_size)
    : at_end_(false), source_(&source), cap_(std::max<size_t>(buffer_size, 1)) {
    buf_ = std::make_unique<char[]>(cap_);
    data_ = buf_.get();
}

// Gives false so that a caller can return it directly. Once error_ is set, next and fill refuse to
// go on.
bool Reader::fail(std::string message, uint64_t position) {
    error_ = std::make_unique<Error>(Error{std::move(message), position});
    return false;
}

// Moves the unread bytes to the front, grows the buffer when a token fills it, and reads more.
bool Reader::fill() {
    // A false result means either end of input or failure, and callers tell them apart by error_.
    // A slice reader has at_end_ set from the start, so it never gets to the buffer or source
    // below.
    if (at_end_ || error_) return false;
    // This move invalidates the views of earlier events. The sum base_ + pos_ stays the same: with
    // pos_ 5 and len_ 8, three bytes go to the front, base_ grows by 5 and pos_ becomes 0. As it
    // comes before the test for a full buffer, the buffer grows only when unread bytes alone fill
    // it.
    if (pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
        base_ += pos_;
        len_ -= pos_;
        pos_ = 0;
    }
    if (len_ == cap_) {
        if (cap_ >= max_held_) {
            held_too_much_ = true;
            at_end_ = true;
            return fail(fmt::format("a token longer than {} bytes", max_held_), base_ + len_);
        }
        size_t grown = cap_ * 2;
        auto bigger = std::make_unique<char[]>(grown);
        std::memcpy(bigger.get(), buf_.get(), len_);
        buf_ = std::move(bigger);
        cap_ = grown;
    }
    data_ = buf_.get();
    auto got = source_->read(buf_.get() + len_, cap_ - len_);
    if (!got) {
        at_end_ = true;
        return fail(std::move(got.error()), base_ + len_);
    }
    // End of input is not an error here. The scanner runs once more with at_end_ set, and then
    // gives the remaining text or reports an unterminated token.
    if (*got == 0) {
        at_end_ = true;
        return false;
    }
    // Bounds len_ by the capacity even if the source reports more than it was offered.
    len_ += std::min(*got, cap_ - len_);
    return true;
}

bool Reader::skip_bom() {
    // A source may give as little as one byte per read, so this repeats until three bytes are
    // there or the input ends. An input shorter than three bytes has no mark and is read as it is.
    while (len_ - pos_ < 3 && !at_end_)
        if (!fill() && error_) return false;
    if (len_ - pos_ >= 3 && std::memcmp(data_ + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
    return true;
}

bool Reader::next(Event& ev) {
    if (error_) return false;
    // A fresh Event has the kind Eof, so the two end-of-input returns below need not set anything.
    ev = Event{};
    if (eof_) return true;
    if (!started_) {
        if (!skip_bom()) return false;
        started_ = true;
    }
    // Scan state belongs to a single token. The 0 in state_ is also scan_doctype's Top, and a
    // quote_ left over would make scan_tag start inside a value.
    token_ = Token::None;
    scan_ = 0;
    state_ = 0;
    quote_ = 0;
    for (;;) {
        if (pos_ == len_) {
            if (at_end_) {
                eof_ = true;
                return true;
            }
            if (!fill() && error_) return false;
            continue;
        }
        // Read again on each round, because fill may have moved the bytes or replaced the buffer.
        char c = data_[pos_];
        Step s = c == '<' ? scan_markup(ev) : c == '&' ? scan_reference(ev) : scan_text(ev);
        if (s == Step::Done) return true;
        if (s == Step::Fail) return false;
        // Step::More: scanners never ask for more once the input is exhausted.
        if (!fill() && error_) return false;
    }
}

// Gives the bytes up to the next "<" or "&", or up to the end of the input. next calls it only at
// a byte that is neither, so a text event is never empty.
Reader::Step Reader::scan_text(Event& ev) {
    const char* begin = data_ + pos_;
    const char* end = data_ + len_;
    const char* stop = find_any(begin + scan_, end, '<', '&', '<', '&');
    if (!stop && !at_end_) {
        // Blanks that would grow a large buffer further are given as a text event of their own:
        // a run of them between two elements is not held whole for nothing.
        const char* blanks_end = begin;
        // True only when the next fill would have to double a buffer already this large. Just the
        // leading blanks are given; a run that starts with another byte is held and the buffer
        // grows. The rest of the run is read by the next call as a text of its own.
        if (pos_ == 0 && len_ == cap_ && cap_ >= BLANKS_HELD_MAX)
            while (blanks_end != end && is_ws(*blanks_end)) ++blanks_end;
        if (blanks_end == begin) {
            scan_ = len_ - pos_;
            return Step::More;
        }
        stop = blanks_end;
    }
    if (!stop) stop = end;
    ev.kind = EventKind::Text;
    ev.content = std::string_view(begin, stop - begin);
    pos_ += stop - begin;
    return Step::Done;
}

Reader::Step Reader::scan_reference(Event& ev) {
    token_ = Token::Reference;
    // Starts past the "&" on the first call and at the first unseen byte after a refill.
    size_t i = pos_ + std::max<size_t>(scan_, 1);
    for (; i < len_; ++i) {
        char c = data_[i];
        if (c == ';') {
            if (i == pos_ + 1) {
                fail_here("empty reference \"&;\"");
                return Step::Fail;
            }
            ev.kind = EventKind::Reference;
            ev.name = std::string_view(data_ + pos_ + 1, i - pos_ - 1);
            pos_ = i + 1;
            return Step::Done;
        }
        // None of these bytes may occur in a reference name, so a stray "&" as in "a & b" fails at
        // once and does not search on for a distant ";".
        if (is_ws(c) || c == '<' || c == '>' || c == '&' || is_quote(c)) {
            fail_here("'&' starts no reference");
            return Step::Fail;
        }
    }
    if (at_end_) {
        fail_here(unterminated_message());
        return Step::Fail;
    }
    scan_ = len_ - pos_;
    return Step::More;
}

const char* Reader::unterminated_message() const {
    switch (token_) {
        case Token::Tag: return "input ends inside a tag";
        case Token::EndTag: return "input ends inside an end tag";
        case Token::Comment: return "input ends inside a comment";
        case Token::CData: return "input ends inside a CDATA section";
        case Token::PI: return "input ends inside a processing instruction";
        case Token::DocType: return "input ends inside a DOCTYPE";
        case Token::Reference: return "input ends inside a reference";
        case Token::Bang:
        case Token::None: break;
    }
    return "input ends inside markup";
}

Reader::Step Reader::scan_markup(Event& ev) {
    // The kind of markup is settled once and kept in token_ across refills. Only a "<!" still
    // undecided stays Bang and is looked at again when more bytes are there.
    if (token_ == Token::None || token_ == Token::Bang) {
        const size_t avail = len_ - pos_;
        if (avail < 2) {
            if (!at_end_) return Step::More;
            token_ = Token::Tag;
            fail_here(unterminated_message());
            return Step::Fail;
        }
        const char c1 = data_[pos_ + 1];
        if (c1 == '/') {
            token_ = Token::EndTag;
            scan_ = 2;
        } else if (c1 == '?') {
            token_ = Token::PI;
            scan_ = 2;
        } else if (c1 == '!') {
            token_ = Token::Bang;
            // Nine bytes are enough, the length of the two longest openings.
            std::string_view have(data_ + pos_, std::min<size_t>(avail, 9));
            struct Opening {
                std::string_view text;
                Token token;
            };
            static constexpr Opening OPENINGS[] = {
                {"<!--", Token::Comment}, {"<![CDATA[", Token::CData}, {"<!DOCTYPE", Token::DocType}};
            bool prefix = false;
            for (const Opening& o : OPENINGS) {
                if (have.substr(0, o.text.size()) == o.text) {
                    token_ = o.token;
                    scan_ = o.text.size();
                    break;
                }
                // What is there so far may still become this opening: "<!D" at the end of the
                // window asks for more, while "<!x" fits none of the three and fails.
                if (o.text.substr(0, have.size()) == have) prefix = true;
            }
            if (token_ == Token::Bang) {
                if (prefix && !at_end_) return Step::More;
                fail_here(prefix ? "input ends inside markup" : "unknown markup after \"<!\"");
                return Step::Fail;
            }
        } else if (is_ws(c1) || c1 == '>' || c1 == '<' || c1 == '=' || is_quote(c1)) {
            fail_here("element name expected after '<'");
            return Step::Fail;
        } else {
            token_ = Token::Tag;
            scan_ = 1;
        }
    }
    switch (token_) {
        case Token::Tag: return scan_tag(ev);
        case Token::EndTag: return scan_end_tag(ev);
        case Token::Comment:
        case Token::CData: {
            const bool comment = token_ == Token::Comment;
            size_t end;
            // The search starts after the opening, so its dashes cannot serve the terminator too:
            // "<!-->" does not close the comment it opens.
            Step s = scan_until(comment ? "-->" : "]]>", scan_, end);
            if (s != Step::Done) return s;
            const size_t open = comment ? 4 : 9;
            ev.kind = comment ? EventKind::Comment : EventKind::CData;
            ev.content = std::string_view(data_ + pos_ + open, end - pos_ - open);
            pos_ = end + 3;
            return Step::Done;
        }
        case Token::PI: {
            size_t end;
            Step s = scan_until("?>", scan_, end);
            return s == Step::Done ? finish_pi(ev, end) : s;
        }
        case Token::DocType: {
            size_t end;
            Step s = scan_doctype(end);
            if (s != Step::Done) return s;
            ev.kind = EventKind::DocType;
            ev.content = std::string_view(data_ + pos_ + 9, end - pos_ - 9);
            pos_ = end + 1;
            return Step::Done;
        }
        default: break;
    }
    fail_here("internal: unknown token");
    return Step::Fail;
}

// Finds `terminator` from offset `from` of the token; `end` is its window offset.
Reader::Step Reader::scan_until(std::string_view terminator, size_t from, size_t& end) {
    std::string_view window(data_ + pos_, len_ - pos_);
    size_t at = window.find(terminator, from);
    if (at != std::string_view::npos) {
        end = pos_ + at;
        return Step::Done;
    }
    if (at_end_) {
        fail_here(unterminated_message());
        return Step::Fail;
    }
    // Resume where a terminator cut by the window end could begin.
    size_t keep = terminator.size() - 1;
    // For "-->" the last two bytes are looked at again, so a window of 100 bytes resumes at 98.
    // The max with `from` keeps the search out of the opening: with just "<!--" held, 4 - 2 would
    // go back to 2, but it stays 4.
    scan_ = std::max(from, window.size() > keep ? window.size() - keep : 0);
    return Step::More;
}

// `end` is the offset of the closing "?>". For <?xml version="1.0"?> the target is xml and the
// content version="1.0". The match with "xml" is exact, so a target in other case is a PI.
Reader::Step Reader::finish_pi(Event& ev, size_t end) {
    std::string_view body(data_ + pos_ + 2, end - pos_ - 2);
    size_t t = 0;
    while (t < body.size() && !is_ws(body[t])) ++t;
    if (t == 0) {
        fail_here("processing instruction without a target");
        return Step::Fail;
    }
    ev.name = body.substr(0, t);
    ev.kind = ev.name == "xml" ? EventKind::Decl : EventKind::PI;
    ev.content = after_ws(body.substr(t));
    pos_ = end + 2;
    return Step::Done;
}

// A DOCTYPE ends at the first ">" outside quotes and outside its internal subset; inside the
// subset, quoted literals, comments and PIs may hold ">" and "]". One byte at a time, the state
// kept across refills (DOCTYPEs are rare and short).
Reader::Step Reader::scan_doctype(size_t& end) {
    enum : int { Top, TopQuote, Subset, SubQuote, SubLt, SubBang, SubBangDash, Comment, CommentDash, CommentDash2, Pi, PiQ };
    for (size_t i = pos_ + scan_; i < len_; ++i) {
        const char c = data_[i];
        bool again = true;
        // `again` hands the same byte to the state just entered. After "<" in the subset, a "]"
        // that starts no markup must still close the subset and not be swallowed.
        while (again) {
            again = false;
            switch (state_) {
                case Top:
                    if (c == '>') {
                        end = i;
                        return Step::Done;
                    }
                    if (c == '[') state_ = Subset;
                    else if (is_quote(c)) quote_ = c, state_ = TopQuote;
                    break;
                case TopQuote:
                    if (c == quote_) state_ = Top;
                    break;
                case Subset:
                    if (c == ']') state_ = Top;
                    else if (is_quote(c)) quote_ = c, state_ = SubQuote;
                    else if (c == '<') state_ = SubLt;
                    break;
                case SubQuote:
                    if (c == quote_) state_ = Subset;
                    break;
                case SubLt:
                    if (c == '!') state_ = SubBang;
                    else if (c == '?') state_ = Pi;
                    else state_ = Subset, again = true;
                    break;
                case SubBang:
                    if (c == '-') state_ = SubBangDash;
                    else state_ = Subset, again = true;
                    break;
                case SubBangDash:
                    if (c == '-') state_ = Comment;
                    else state_ = Subset, again = true;
                    break;
                case Comment:
                    if (c == '-') state_ = CommentDash;
                    break;
                case CommentDash:
                    state_ = c == '-' ? CommentDash2 : Comment;
                    break;
                case CommentDash2:
                    if (c == '>') state_ = Subset;
                    else if (c != '-') state_ = Comment;
                    break;
                case Pi:
                    if (c == '?') state_ = PiQ;
                    break;
                case PiQ:
                    if (c == '>') state_ = Subset;
                    else if (c != '?') state_ = Pi;
                    break;
            }
        }
    }
    if (at_end_) {
        fail_here(unterminated_message());
        return Step::Fail;
    }
    scan_ = len_ - pos_;
    return Step::More;
}

// A tag name holds no "=", quote, "/" or white space (other bytes are not checked).
bool plain_name(std::string_view name) {
    for (char c : name) {
        uint8_t k = TAG_CLASS[static_cast<unsigned char>(c)];
        if (k == EQ || k == QUOTE || k == SPACE || c == '/') return false;
    }
    return true;
}

// Finds the closing ">", then splits the content into name and attribute part, which is left
// unparsed. In <a b="x>y"> the first ">" lies in a value and is passed over.
inline Reader::Step Reader::scan_tag(Event& ev) {
    // Jumps from one of ">", "<" or a quote to the next. A quote opens a value only right after
    // "=" (white space between allowed), looked up backwards from the quote; quote_ holds the
    // open value's quote when a refill cut the value.
    const char* const d = data_;
    const char* const e = data_ + len_;
    const char* p = d + pos_ + scan_;
    for (;;) {
        if (quote_) {
            const char* close = find_byte(p, e, quote_);
            if (!close) {
                p = e;
                break;
            }
            p = close + 1;
            quote_ = 0;
        }
        p = find_any(p, e, '>', '<', '"', '\'');
        if (!p) {
            p = e;
            break;
        }
        if (*p == '>') break;
        if (*p == '<') {
            fail_here("'<' inside a tag");
            return Step::Fail;
        }
        // Looking backwards works after a refill too, since the buffer holds the token from its
        // "<" on. That "<" is neither white space nor "=", so it stops the walk.
        const char* q = p - 1;
        while (q > d + pos_ && is_ws(*q)) --q;
        if (*q == '=') quote_ = *p;
        ++p;
    }
    if (p == e) {
        if (at_end_) {
            fail_here(unterminated_message());
            return Step::Fail;
        }
        scan_ = len_ - pos_;
        return Step::More;
    }
    const size_t i = static_cast<size_t>(p - d);
    std::string_view content(data_ + pos_ + 1, i - pos_ - 1);
    ev.kind = EventKind::Start;
    // Only a "/" directly before ">" counts. In <a b="/"> the last byte is the quote, so the tag
    // is a Start.
    if (!content.empty() && content.back() == '/') {
        ev.kind = EventKind::Empty;
        content.remove_suffix(1);
    }
    size_t n = 0;
    bool plain = true;
    for (; n < content.size(); ++n) {
        const char c = content[n];
        const uint8_t k = TAG_CLASS[static_cast<unsigned char>(c)];
        if (k == SPACE) break;
        // The loop runs on to the white space after a bad byte, so that the message shows the
        // whole name.
        if (k != ORDINARY || c == '/') plain = false;
    }
    ev.name = content.substr(0, n);
    ev.content = content.substr(n);
    if (n == 0 || !plain) {
        fail_here(fmt::format("malformed start tag <{}", shown(ev.name)));
        return Step::Fail;
    }
    // An Empty tag opens nothing: it is not pushed and is accepted even at the depth limit.
    if (ev.kind == EventKind::Start) {
        if (name_ends_.size() >= limits::XML_MAX_DEPTH) {
            fail_here(fmt::format("elements nested deeper than {} levels", limits::XML_MAX_DEPTH));
            return Step::Fail;
        }
        push_name(ev.name);
    }
    pos_ = i + 1;
    return Step::Done;
}

inline Reader::Step Reader::scan_end_tag(Event& ev) {
    const char* hit = find_any(data_ + pos_ + scan_, data_ + len_, '>', '<', '>', '<');
    const size_t i = hit ? static_cast<size_t>(hit - data_) : len_;
    if (hit && *hit == '<') {
        fail_here("'<' inside an end tag");
        return Step::Fail;
    }
    if (i >= len_) {
        if (at_end_) {
            fail_here(unterminated_message());
            return Step::Fail;
        }
        scan_ = len_ - pos_;
        return Step::More;
    }
    // White space is dropped only at the end, so "</p >" closes p, while "</ p>" keeps its space,
    // matches nothing and is reported as malformed.
    std::string_view name(data_ + pos_ + 2, i - pos_ - 2);
    while (!name.empty() && is_ws(name.back())) name.remove_suffix(1);
    if (!name_ends_.empty() && same_bytes(name, top_name())) {
        // The length comes from the entry below the top, so this must precede pop_back. With a and
        // bc open, names_ is "abc" and name_ends_ is {1, 3}; closing bc cuts names_ to 1 byte.
        names_.resize(name_ends_.size() > 1 ? name_ends_[name_ends_.size() - 2] : 0);
        name_ends_.pop_back();
        ev.kind = EventKind::End;
        ev.name = name;
        pos_ = i + 1;
        return Step::Done;
    }
    // From here on the tag has failed, and the tests only choose the message. The check for an
    // empty stack must come before the last message, because top_name needs an open element.
    if (name.empty() || !plain_name(name)) {
        fail_here(fmt::format("malformed end tag </{}>", shown(name)));
        return Step::Fail;
    }
    if (name_ends_.empty()) {
        fail_here(fmt::format("end tag </{}> with no open element", shown(name)));
        return Step::Fail;
    }
    fail_here(fmt::format("end tag </{}> does not match the open element <{}>", shown(name), shown(top_name())));
    return Step::Fail;
}

void Reader::push_name(std::string_view name) {
    names_.append(name);
    name_ends_.push_back(names_.size());
}

std::string_view Reader::top_name() const {
    size_t start = name_ends_.size() > 1 ? name_ends_[name_ends_.size() - 2] : 0;
    return std::string_view(names_).substr(start, name_ends_.back() - start);
}

// ---- unescape ----

namespace {

// The value of a "#..." reference name, or -1 when it has no digits, a non-digit or overflows.
int64_t char_ref_value(std::string_view name) {
    bool hex = name.size() > 1 && name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return -1;
    int64_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return -1;
        v = v * (hex ? 16 : 10) + d;
        // A number too large gives 0x110000 and not -1, so unescape reports it as no scalar value.
        // The bytes after that point are not looked at. As v was at most 0x10FFFF before the step,
        // the multiplication cannot overflow.
        if (v > 0x10FFFF) return 0x110000;  // past every scalar value; stops growth
    }
    return v;
}

}  // namespace

// Copies the stretches between references and appends what each reference stands for. The output
// is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
Expected<std::string, Error> unescape(std::string_view text) {
    std::string out;
    // A resolved reference is never longer than its source text, so only the replacement of
    // invalid bytes can need more room.
    out.reserve(text.size());
    size_t i = 0;
    for (;;) {
        size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            // What callers take from here is text: a byte that is no UTF-8 never leaves.
            if (!encoding::is_valid_utf8(out)) out = encoding::decode_utf8_lossy(out);
            return out;
        }
        out.append(text.substr(i, amp - i));
        // The nearest ";" is taken however far off it is, so "a & b; c" fails as an unknown entity
        // and not as a missing ";".
        size_t semi = text.find(';', amp + 1);
        if (semi == std::string_view::npos) return Error{"reference without ';'", amp};
        std::string_view name = text.substr(amp + 1, semi - amp - 1);
        if (const char c = encoding::predefined_entity(name)) out += c;
        else if (!name.empty() && name[0] == '#') {
            int64_t v = char_ref_value(name);
            if (v < 0) return Error{fmt::format("bad character reference &{};", shown(name)), amp};
            // Surrogates are refused along with values past the range, since UTF-8 has no valid
            // form for them.
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                return Error{fmt::format("character reference &{}; is not a Unicode scalar value", shown(name)), amp};
            unicode::append_utf8(out, static_cast<char32_t>(v));
        } else {
            return Error{fmt::format("unknown entity &{};", shown(name)), amp};
        }
        i = semi + 1;
    }
}

}  // namespace brevora::xml
