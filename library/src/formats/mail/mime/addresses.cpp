// Address lists: mailboxes and groups (members kept in order, group names dropped), quoted
// strings with escapes, nested comments, route addresses. A "<" or quote left open runs to the
// end of the field. One pass over the value; comment nesting is counted, not recursed.
#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime {

namespace {

using mail::mime::detail::is_space;

struct WordTok {
    std::string text;
    bool quoted = false;
};

struct Mailbox {
    std::vector<WordTok> words;
    bool has_angle = false;
    std::string angle;
    std::optional<std::string> comment;

    bool empty() const { return words.empty() && !has_angle && !comment; }
    void clear() {
        words.clear();
        has_angle = false;
        angle.clear();
        comment.reset();
    }
};

std::optional<std::string> non_empty(std::string s) {
    std::string_view t = mail::mime::detail::trim(s);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::string join_phrase(const std::vector<WordTok>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out.push_back(' ');
        out += w.text;
    }
    return mail::mime::detail::decode_encoded_words(out);
}

// "@relay1,@relay2:user@host" -> "user@host"; blanks dropped.
std::string angle_address(std::string_view in) {
    size_t colon = in.rfind(':');
    if (colon != std::string_view::npos && in.substr(0, colon).find('@') != std::string_view::npos) {
        std::string_view route = mail::mime::detail::trim(in.substr(0, colon));
        if (!route.empty() && route.front() == '@') in = in.substr(colon + 1);
    }
    std::string out;
    for (char c : in)
        if (!is_space(c)) out.push_back(c);
    return out;
}

// Unquoted words that are whole addresses: an "@" with text on both sides.
size_t bare_addresses(const std::vector<WordTok>& words) {
    size_t n = 0;
    for (const auto& w : words) {
        const size_t at = w.text.find('@');
        if (!w.quoted && at != std::string::npos && at > 0 && at + 1 < w.text.size()) ++n;
    }
    return n;
}

void finish(Mailbox& mb, std::vector<Address>& out) {
    if (mb.empty()) return;
    Address a;
    if (mb.has_angle) {
        a.address = non_empty(angle_address(mb.angle));
        a.name = non_empty(join_phrase(mb.words));
        if (!a.name && mb.comment) a.name = non_empty(mail::mime::detail::decode_encoded_words(*mb.comment));
    } else {
        bool at = false, quoted = false;
        for (const auto& w : mb.words) {
            at = at || (!w.quoted && w.text.find('@') != std::string::npos);
            quoted = quoted || w.quoted;
        }
        if (mb.words.size() > 1 && bare_addresses(mb.words) == mb.words.size()) {
            // Addresses parted only by blanks ("a@x.org b@y.org"), as some mailers write a list:
            // each word is an address of its own, not one glued together.
            for (const auto& w : mb.words)
                if (auto one = non_empty(w.text)) out.push_back(Address{std::nullopt, std::move(one)});
            mb.clear();
            return;
        }
        if (!at && (mb.words.size() > 1 || quoted)) {
            // A phrase with no address at all ("John Smith"): a display name alone.
            a.name = non_empty(join_phrase(mb.words));
        } else {
            std::string addr;
            for (const auto& w : mb.words) addr += w.quoted ? "\"" + w.text + "\"" : w.text;
            a.address = non_empty(addr);
            if (mb.comment) a.name = non_empty(mail::mime::detail::decode_encoded_words(*mb.comment));
        }
    }
    if (a.name || a.address) out.push_back(std::move(a));
    mb.clear();
}

}  // namespace

std::vector<Address> parse_address_list(std::string_view value) {
    const std::string text = mail::mime::detail::header_bytes_to_utf8(value);
    const std::string_view s = text;
    std::vector<Address> out;
    Mailbox mb;
    std::string word;
    auto end_word = [&] {
        if (!word.empty()) mb.words.push_back({std::move(word), false});
        word.clear();
    };
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            end_word();
            std::string q;
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                q.push_back(s[i++]);
            }
            ++i;  // the closing quote, or past the end
            mb.words.push_back({std::move(q), true});
        } else if (c == '(') {
            end_word();
            std::string com;
            size_t depth = 1;
            ++i;
            while (i < s.size()) {
                char d = s[i];
                if (d == '\\' && i + 1 < s.size()) {
                    com.push_back(s[i + 1]);
                    i += 2;
                    continue;
                }
                if (d == '(') ++depth;
                if (d == ')' && --depth == 0) break;
                com.push_back(d);
                ++i;
            }
            ++i;
            if (!mb.comment && !mail::mime::detail::trim(com).empty()) mb.comment = std::move(com);
        } else if (c == '<') {
            end_word();
            size_t close = s.find('>', i + 1);
            size_t stop = close == std::string_view::npos ? s.size() : close;
            mb.has_angle = true;
            mb.angle.assign(s.substr(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == ',') {
            end_word();
            finish(mb, out);
            ++i;
        } else if (c == ':') {
            // A group: its name is dropped, its members follow.
            word.clear();
            mb.clear();
            ++i;
        } else if (c == ';') {
            end_word();
            finish(mb, out);
            ++i;
        } else if (is_space(c)) {
            end_word();
            ++i;
        } else {
            word.push_back(c);
            ++i;
        }
    }
    end_word();
    finish(mb, out);
    return out;
}

std::optional<std::vector<Address>> addresses(const Message& m, Field f) {
    const auto& v = m.field(f);
    if (!v) return std::nullopt;
    return parse_address_list(*v);
}

}  // namespace brevora::mail::mime
