// A lean tokenizer for the cell parts of workbooks (OOXML worksheets, OpenDocument content.xml).
// Those parts are large and plain: start, empty and end tags with quoted attributes, text,
// references and a declaration. This reads exactly that and hands each piece to a walker as
// xml::Reader's events would (the same names, attributes, text and depths), without the general
// reader's per-event work. Anything else -- a comment, CDATA, a DOCTYPE, a tag it does not find
// plain, a token longer than `MAX_TOKEN`, a failing source -- makes it give up with
// `Scan::Unsure`: the caller then reads the part again with xml::Reader, which delivers the same
// events and finds every error at its place. So this never decides a failure of its own.
//
// A walker offers:
//   bool open(std::string_view qname, const Attrs& attrs, bool empty, size_t depth);
//   bool close(std::string_view qname, size_t depth);
//   void text(const xml::Event& ev);  // a Text or Reference event (or bool, as open and close)
// where `depth` is xml::Reader::depth() after the tag, and false stops the walk (`Scan::Stopped`).
// Text may come in several pieces where xml::Reader gives one event; walkers append it.
// A walker may also offer
//   ptrdiff_t element(const char* p, const char* e, size_t room, size_t& left_open);
// called at each start tag `p` (bytes up to `e` in hand; `room`: how many more elements may be
// open at once): it reads a whole element of a shape it knows, or only its start tag, with the
// same outcome as their events, and gives the bytes it took (`left_open`: the length of the name
// of an element it left open, 0 when it read the whole); 0 leaves the element to the events, -1
// stops the walk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/core_limits.h"
#include "codecs/byte_scan.h"
#include "codecs/xml_reader.h"


namespace brevora::spreadsheet::reader {

enum class Scan { Done, Stopped, Unsure };

// Hands text to the walker: false when it stops the walk.
template <class Walker>
bool walker_text(Walker& w, const xml::Event& ev) {
    if constexpr (std::is_same_v<decltype(w.text(ev)), bool>) {
        return w.text(ev);
    } else {
        w.text(ev);
        return true;
    }
}

class MarkupScanner {
public:
    static constexpr size_t CHUNK = 64 * 1024;
    static constexpr size_t MAX_TOKEN = limits::SHEET_SCAN_TOKEN_MAX_BYTES;
    static constexpr size_t MAX_DEPTH = limits::SHEET_SCAN_MAX_DEPTH;  // deeper is left to xml::Reader

    explicit MarkupScanner(xml::Source& source) : source_(source), buf_(new char[CHUNK]), cap_(CHUNK) {}

    template <class Walker>
    Scan run(Walker& w);

    // Whether a tag or attribute name ends at `c`.
    static bool ends_name(char c) { return CLASS[static_cast<unsigned char>(c)] & ENDS_NAME; }
    // The first byte from `q` on where a name ends, or `e`: two bytes looked at one by one, then
    // sixteen at a time.
    static const char* short_name_end(const char* q, const char* e) { return name_end<2>(q, e); }
    // Whether the n bytes at a and b are equal (end tags and repeated tag ends: short, so no
    // library call). From eight bytes on, the last word is compared overlapping the one before.
    static bool same_bytes(const char* a, const char* b, size_t n) {
        uint64_t x, y;
        if (n < 8) {
            for (; n > 0; ++a, ++b, --n)
                if (*a != *b) return false;
            return true;
        }
        for (size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return false;
        }
        std::memcpy(&x, a + n - 8, 8);
        std::memcpy(&y, b + n - 8, 8);
        return x == y;
    }

private:
    enum class Step { Ok, Short, Bad, Stop };

    static bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool is_quote(char c) { return c == '"' || c == '\''; }

    // Byte classes, looked up once per byte on the long runs (names, text, values).
    static constexpr unsigned char ENDS_NAME = 1;  // whitespace / > < = and quotes
    static constexpr unsigned char ENDS_TEXT = 2;  // < and &
    static constexpr std::array<unsigned char, 256> CLASS = [] {
        std::array<unsigned char, 256> t{};
        for (unsigned char c : std::string_view(" \t\n\r/><=\"'")) t[c] |= ENDS_NAME;
        t['<'] |= ENDS_TEXT;
        t['&'] |= ENDS_TEXT;
        return t;
    }();

    // The searches below look at the first `Short` bytes one by one, then at sixteen bytes a step
    // where the input has them, then byte by byte; each gives the first byte from `q` on that it
    // looks for, or `e`. A walker whose names and values are mostly short (OOXML cells: "c", "v",
    // "A1") says how short with `static constexpr ptrdiff_t SCALAR_BYTES`; by default the
    // sixteen-byte steps come first (OpenDocument names are long).
    template <class Walker>
    static constexpr ptrdiff_t scalar_bytes() {
        if constexpr (requires { Walker::SCALAR_BYTES; }) return Walker::SCALAR_BYTES;
        else return 0;
    }
    template <ptrdiff_t Short>
    static const char* name_end(const char* q, const char* e) {
        for (const char* s = e - q > Short ? q + Short : e; q < s; ++q)
            if (ends_name(*q)) return q;
        return find_first_of<' ', '\t', '\n', '\r', '/', '>', '<', '=', '"', '\''>(q, e);
    }
    template <ptrdiff_t Short>
    static const char* text_end(const char* q, const char* e) {
        for (const char* s = e - q > Short ? q + Short : e; q < s; ++q)
            if (CLASS[static_cast<unsigned char>(*q)] & ENDS_TEXT) return q;
        const char* hit = find_any(q, e, '<', '&', '<', '&');
        return hit ? hit : e;
    }
    template <char Quote, ptrdiff_t Short>
    static const char* quote_end(const char* q, const char* e) {
        for (const char* s = e - q > Short ? q + Short : e; q < s; ++q)
            if (*q == Quote) return q;
        const char* hit = find_byte(q, e, Quote);
        return hit ? hit : e;
    }

    bool fill();
    template <class Walker>
    Step markup(Walker& w, size_t& used);
    template <class Walker>
    Step start_tag(Walker& w, size_t& used);
    template <class Walker>
    Step end_tag(Walker& w, size_t& used);
    template <class Walker>
    Step reference(Walker& w, size_t& used);

    xml::Source& source_;
    std::unique_ptr<char[]> buf_;
    size_t cap_;
    size_t len_ = 0;
    size_t pos_ = 0;
    bool at_end_ = false;
    bool failed_ = false;
    std::string names_;               // open elements' names, back to back
    std::vector<size_t> name_ends_;
    std::vector<xml::Attribute> attrs_;
};

// Moves the unread bytes to the front and fills the rest of the buffer, growing it for a token
// that fills it: a token cut by the buffer's end is scanned again from its start, and a full
// buffer each time keeps that linear whatever the source's read sizes. False when nothing was
// added: at the end of the input, on a failure or past MAX_TOKEN.
inline bool MarkupScanner::fill() {
    if (pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
    }
    if (len_ == cap_) {
        if (cap_ >= MAX_TOKEN) {
            failed_ = true;
            return false;
        }
        std::unique_ptr<char[]> bigger(new char[cap_ * 2]);
        std::memcpy(bigger.get(), buf_.get(), len_);
        buf_ = std::move(bigger);
        cap_ *= 2;
    }
    const size_t had = len_;
    while (len_ < cap_ && !at_end_) {
        auto n = source_.read(buf_.get() + len_, cap_ - len_);
        if (!n) {
            failed_ = true;
            return false;
        }
        if (*n == 0) at_end_ = true;
        len_ += *n;
    }
    return len_ > had;
}

template <class Walker>
Scan MarkupScanner::run(Walker& w) {
    while (len_ < 3 && fill()) {
    }
    if (failed_) return Scan::Unsure;
    if (len_ >= 3 && std::memcmp(buf_.get(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    for (;;) {
        if (pos_ == len_) {
            if (at_end_) return Scan::Done;
            if (!fill() && failed_) return Scan::Unsure;
            continue;
        }
        const char* const p = buf_.get() + pos_;
        const char* const e = buf_.get() + len_;
        if (*p != '<' && *p != '&') {
            const char* stop = text_end<scalar_bytes<Walker>()>(p + 1, e);
            xml::Event ev;
            ev.kind = xml::EventKind::Text;
            ev.content = std::string_view(p, stop - p);
            if (!walker_text(w, ev)) return Scan::Stopped;
            pos_ += stop - p;
            continue;
        }
        size_t used = 0;
        switch (*p == '<' ? markup(w, used) : reference(w, used)) {
            case Step::Ok: pos_ += used; break;
            case Step::Stop: return Scan::Stopped;
            case Step::Bad: return Scan::Unsure;
            case Step::Short:
                if (at_end_ || !fill()) return Scan::Unsure;
                break;
        }
    }
}

template <class Walker>
MarkupScanner::Step MarkupScanner::markup(Walker& w, size_t& used) {
    const char* const p = buf_.get() + pos_;
    const char* const e = buf_.get() + len_;
    if (e - p < 3) return Step::Short;
    if (p[1] == '/') return end_tag(w, used);
    if (p[1] == '?') {
        // A declaration or processing instruction: no event a walker reads, so only its end matters.
        if (is_ws(p[2])) return Step::Bad;
        for (const char* q = p + 2; q + 1 < e; ++q)
            if (q[0] == '?' && q[1] == '>') {
                if (q == p + 2) return Step::Bad;
                used = static_cast<size_t>(q + 2 - p);
                return Step::Ok;
            }
        return Step::Short;
    }
    if (ends_name(p[1]) || p[1] == '!') return Step::Bad;
    if constexpr (requires(size_t n) { w.element(p, e, n, n); }) {
        size_t left_open = 0;
        const ptrdiff_t took = w.element(p, e, MAX_DEPTH - name_ends_.size(), left_open);
        if (took < 0) return Step::Stop;
        if (took > 0) {
            if (left_open) {
                names_.append(p + 1, left_open);
                name_ends_.push_back(names_.size());
            }
            used = static_cast<size_t>(took);
            return Step::Ok;
        }
    }
    return start_tag(w, used);
}

template <class Walker>
MarkupScanner::Step MarkupScanner::start_tag(Walker& w, size_t& used) {
    const char* const p = buf_.get() + pos_;
    const char* const e = buf_.get() + len_;
    const char* q = name_end<scalar_bytes<Walker>()>(p + 1, e);
    if (q == e) return Step::Short;
    const std::string_view name(p + 1, static_cast<size_t>(q - p - 1));
    attrs_.clear();
    bool empty = false;
    for (;;) {
        if (*q == '>') break;
        if (*q == '/') {
            if (q + 1 == e) return Step::Short;
            if (q[1] != '>') return Step::Bad;
            empty = true;
            ++q;
            break;
        }
        if (!is_ws(*q)) return Step::Bad;
        while (q < e && is_ws(*q)) ++q;
        if (q == e) return Step::Short;
        if (*q == '>' || *q == '/') continue;
        const char* a = q;
        q = name_end<scalar_bytes<Walker>()>(q, e);
        if (q == e) return Step::Short;
        if (q == a) return Step::Bad;
        xml::Attribute attr;
        attr.name = std::string_view(a, static_cast<size_t>(q - a));
        while (q < e && is_ws(*q)) ++q;
        if (q == e) return Step::Short;
        if (*q != '=') return Step::Bad;
        ++q;
        while (q < e && is_ws(*q)) ++q;
        if (q == e) return Step::Short;
        if (!is_quote(*q)) return Step::Bad;
        const char* v = q + 1;
        q = *q == '"' ? quote_end<'"', scalar_bytes<Walker>()>(v, e) : quote_end<'\'', scalar_bytes<Walker>()>(v, e);
        if (q >= e - 1) return Step::Short;
        attr.value = std::string_view(v, static_cast<size_t>(q - v));
        attrs_.push_back(attr);
        ++q;
    }
    used = static_cast<size_t>(q + 1 - p);
    if (!empty) {
        if (name_ends_.size() >= MAX_DEPTH) return Step::Bad;
        names_.append(name);
        name_ends_.push_back(names_.size());
    }
    return w.open(name, attrs_, empty, name_ends_.size()) ? Step::Ok : Step::Stop;
}

template <class Walker>
MarkupScanner::Step MarkupScanner::end_tag(Walker& w, size_t& used) {
    const char* const p = buf_.get() + pos_;
    const char* const e = buf_.get() + len_;
    if (name_ends_.empty()) return Step::Bad;
    const size_t top = name_ends_.size() > 1 ? name_ends_[name_ends_.size() - 2] : 0;
    const std::string_view open_name = std::string_view(names_).substr(top);
    // Mostly the open element's name and '>' follow: compared at once (a name holds no '<' or '>',
    // so the search below would end at that '>' with that name).
    const size_t n = open_name.size();
    if (static_cast<size_t>(e - p) > n + 2 && p[n + 2] == '>' && same_bytes(p + 2, open_name.data(), n)) {
        names_.resize(top);
        name_ends_.pop_back();
        used = n + 3;
        return w.close(std::string_view(p + 2, n), name_ends_.size()) ? Step::Ok : Step::Stop;
    }
    const char* q = p + 2;
    while (q < e && *q != '>' && *q != '<') ++q;
    if (q == e) return Step::Short;
    if (*q == '<') return Step::Bad;
    std::string_view name(p + 2, static_cast<size_t>(q - p - 2));
    while (!name.empty() && is_ws(name.back())) name.remove_suffix(1);
    if (name != open_name) return Step::Bad;
    names_.resize(top);
    name_ends_.pop_back();
    used = static_cast<size_t>(q + 1 - p);
    return w.close(name, name_ends_.size()) ? Step::Ok : Step::Stop;
}

template <class Walker>
MarkupScanner::Step MarkupScanner::reference(Walker& w, size_t& used) {
    const char* const p = buf_.get() + pos_;
    const char* const e = buf_.get() + len_;
    const char* q = p + 1;
    for (; q < e && *q != ';'; ++q)
        if (is_ws(*q) || *q == '<' || *q == '>' || *q == '&' || is_quote(*q)) return Step::Bad;
    if (q == e) return Step::Short;
    if (q == p + 1) return Step::Bad;
    xml::Event ev;
    ev.kind = xml::EventKind::Reference;
    ev.name = std::string_view(p + 1, static_cast<size_t>(q - p - 1));
    if (!walker_text(w, ev)) return Step::Stop;
    used = static_cast<size_t>(q + 1 - p);
    return Step::Ok;
}

}  // namespace brevora::spreadsheet::reader
