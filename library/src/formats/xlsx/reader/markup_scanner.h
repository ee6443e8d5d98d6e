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
//   void text(const xml::Event& ev);  // a Text or Reference event
// where `depth` is xml::Reader::depth() after the tag, and false stops the walk (`Scan::Stopped`).
// Text may come in several pieces where xml::Reader gives one event; walkers append it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_reader.h"

namespace brevora::xlsx::reader {

enum class Scan { Done, Stopped, Unsure };

class MarkupScanner {
public:
    static constexpr size_t CHUNK = 64 * 1024;
    static constexpr size_t MAX_TOKEN = 1 << 20;
    static constexpr size_t MAX_DEPTH = 64;  // sheet parts nest a few levels; deeper is left to xml::Reader

    explicit MarkupScanner(xml::Source& source) : source_(source), buf_(new char[CHUNK]), cap_(CHUNK) {}

    template <class Walker>
    Scan run(Walker& w);

private:
    enum class Step { Ok, Short, Bad, Stop };

    static bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool is_quote(char c) { return c == '"' || c == '\''; }
    // Ends a tag or attribute name.
    static bool ends_name(char c) {
        return is_ws(c) || c == '/' || c == '>' || c == '<' || c == '=' || is_quote(c);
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
            const char* stop = static_cast<const char*>(std::memchr(p, '<', e - p));
            if (!stop) stop = e;
            if (const void* amp = std::memchr(p, '&', stop - p)) stop = static_cast<const char*>(amp);
            xml::Event ev;
            ev.kind = xml::EventKind::Text;
            ev.content = std::string_view(p, stop - p);
            w.text(ev);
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
    return start_tag(w, used);
}

template <class Walker>
MarkupScanner::Step MarkupScanner::start_tag(Walker& w, size_t& used) {
    const char* const p = buf_.get() + pos_;
    const char* const e = buf_.get() + len_;
    const char* q = p + 1;
    while (q < e && !ends_name(*q)) ++q;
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
        while (q < e && !ends_name(*q)) ++q;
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
        q = static_cast<const char*>(std::memchr(v, *q, static_cast<size_t>(e - v)));
        if (!q || q + 1 == e) return Step::Short;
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
    const char* q = p + 2;
    while (q < e && *q != '>' && *q != '<') ++q;
    if (q == e) return Step::Short;
    if (*q == '<' || name_ends_.empty()) return Step::Bad;
    std::string_view name(p + 2, static_cast<size_t>(q - p - 2));
    while (!name.empty() && is_ws(name.back())) name.remove_suffix(1);
    const size_t top = name_ends_.size() > 1 ? name_ends_[name_ends_.size() - 2] : 0;
    if (name != std::string_view(names_).substr(top)) return Step::Bad;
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
    w.text(ev);
    used = static_cast<size_t>(q + 1 - p);
    return Step::Ok;
}

}  // namespace brevora::xlsx::reader
