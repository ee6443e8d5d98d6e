// Text bodies written in a form of their own, turned into the plain text a mail reader shows:
// format=flowed lines rejoined, text/enriched commands dropped. Both read UTF-8 text with LF line
// ends and make one pass over it.
#include <cstring>

#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime {

std::string decode_flowed(std::string_view text, bool delsp) {
    const bool final_break = !text.empty() && text.back() == '\n';
    if (final_break) text.remove_suffix(1);
    std::string out;
    out.reserve(text.size());
    bool first = true;
    bool continuing = false;  // the line before was soft-broken
    size_t depth_open = 0;
    size_t pos = 0;
    for (;;) {
        const size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        size_t depth = 0;
        while (depth < line.size() && line[depth] == '>') ++depth;
        line.remove_prefix(depth);
        if (!line.empty() && line.front() == ' ') line.remove_prefix(1);  // space-stuffing
        // The signature separator keeps its blank; any other line ending in one flows on.
        const bool flowed = !line.empty() && line.back() == ' ' && line != "-- ";
        // A soft break joins only lines of the same quote depth.
        if (!(continuing && depth == depth_open)) {
            if (!first) out += '\n';
            if (depth > 0) {
                out.append(depth, '>');
                if (!line.empty()) out += ' ';
            }
            depth_open = depth;
        }
        first = false;
        if (flowed && delsp) line.remove_suffix(1);
        out += line;
        continuing = flowed;
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    if (final_break) out += '\n';
    return out;
}

namespace {

bool command_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Length of the formatting command at `i` ("<bold>", "</param>"), 0 when no command starts there.
// Names are at most 60 characters long, so a stray "<" costs a short look.
size_t command_length(std::string_view s, size_t i) {
    size_t j = i + 1;
    if (j < s.size() && s[j] == '/') ++j;
    const size_t name = j;
    while (j < s.size() && j - name <= 60 && command_char(s[j])) ++j;
    if (j == name || j >= s.size() || s[j] != '>') return 0;
    return j + 1 - i;
}

}  // namespace

std::string enriched_to_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t param = 0;   // open <param> commands: their text is an argument, not shown
    size_t nofill = 0;  // open <nofill> commands: line breaks stand as written
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
            if (param == 0) out += '<';
            i += 2;
            continue;
        }
        if (c == '<') {
            if (size_t n = command_length(s, i)) {
                std::string_view cmd = s.substr(i + 1, n - 2);
                const bool closing = cmd.front() == '/';
                if (closing) cmd.remove_prefix(1);
                size_t* depth = mail::mime::detail::iequals(cmd, "param")    ? &param
                                : mail::mime::detail::iequals(cmd, "nofill") ? &nofill
                                                                            : nullptr;
                if (depth) *depth = closing ? (*depth > 0 ? *depth - 1 : 0) : *depth + 1;
                i += n;
                continue;
            }
        }
        if (c == '\n') {
            // Outside <nofill>, one line break is a blank and a run of n breaks is n - 1.
            size_t n = 0;
            while (i < s.size() && s[i] == '\n') ++n, ++i;
            if (param > 0) continue;
            if (nofill > 0) out.append(n, '\n');
            else if (n == 1) out += ' ';
            else out.append(n - 1, '\n');
            continue;
        }
        if (param == 0) out += c;
        ++i;
    }
    return out;
}

}  // namespace brevora::mail::mime
