// Date header: RFC 5322 with its obsolete forms (no weekday, no seconds, 2- and 3-digit years,
// named and military zones, comments), rendered "YYYY-MM-DDTHH:MM:SS" plus "Z" or "+HH:MM" with
// the time as written. Any field out of range gives no date rather than a made-up one.
#include <array>
#include <cstdio>
#include <vector>

#include "formats/mail/mime/internal.h"

namespace brevora::mail::mime {

namespace {

using mail::mime::detail::iequals;

// Tokens of the value with comments removed (nesting counted) and "," as a separator.
std::vector<std::string_view> tokens(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size() && out.size() < 16) {
        char c = s[i];
        if (c == '(') {
            i = mail::mime::detail::skip_comment(s, i);
            continue;
        }
        if (mail::mime::detail::is_space(c) || c == ',') {
            ++i;
            continue;
        }
        size_t b = i;
        while (i < s.size() && !mail::mime::detail::is_space(s[i]) && s[i] != ',' && s[i] != '(') ++i;
        out.push_back(s.substr(b, i - b));
    }
    return out;
}

bool all_digits(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

int number(std::string_view t) {
    int v = 0;
    for (char c : t) v = v * 10 + (c - '0');
    return v;
}

bool is_weekday(std::string_view t) {
    static constexpr std::array<std::string_view, 7> DAYS = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    if (t.size() < 3) return false;
    for (auto d : DAYS)
        if (iequals(t.substr(0, 3), d)) return true;
    return false;
}

int month_of(std::string_view t) {
    static constexpr std::array<std::string_view, 12> MONTHS = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    for (size_t k = 0; k < MONTHS.size(); ++k)
        if (iequals(t, MONTHS[k])) return static_cast<int>(k) + 1;
    return 0;
}

int days_in(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// Offset in minutes of a zone token; false when it is a numeric zone out of range.
bool zone_offset(std::string_view z, int& minutes) {
    minutes = 0;
    if ((z[0] == '+' || z[0] == '-') && z.size() == 5 && all_digits(z.substr(1))) {
        int hh = number(z.substr(1, 2)), mm = number(z.substr(3, 2));
        if (hh > 23 || mm > 59) return false;
        minutes = (z[0] == '-' ? -1 : 1) * (hh * 60 + mm);
        return true;
    }
    struct Named {
        std::string_view name;
        int hours;
    };
    static constexpr Named NAMED[] = {{"ut", 0},  {"gmt", 0}, {"utc", 0}, {"est", -5}, {"edt", -4}, {"cst", -6},
                                       {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
    for (const auto& n : NAMED)
        if (iequals(z, n.name)) minutes = n.hours * 60;
    // Military letters and unknown names carry no reliable offset: zero, like no zone at all.
    return true;
}

}  // namespace

std::optional<std::string> parse_date(std::string_view value) {
    const std::vector<std::string_view> t = tokens(value);
    size_t k = 0;
    if (k < t.size() && is_weekday(t[k]) && !all_digits(t[k])) ++k;
    if (t.size() < k + 4) return std::nullopt;
    std::string_view day_t = t[k], mon_t = t[k + 1], year_t = t[k + 2], clock = t[k + 3];
    if (!all_digits(day_t) || day_t.size() > 2 || !all_digits(year_t) || year_t.size() < 2 || year_t.size() > 4)
        return std::nullopt;
    int month = month_of(mon_t);
    if (month == 0) return std::nullopt;
    int year = number(year_t);
    if (year_t.size() == 2) year += year < 50 ? 2000 : 1900;
    else if (year_t.size() == 3) year += 1900;
    if (year < 1) return std::nullopt;
    int day = number(day_t);
    if (day < 1 || day > days_in(year, month)) return std::nullopt;

    // HH:MM or HH:MM:SS, one or two digits each.
    int hms[3] = {0, 0, 0};
    size_t n = 0, pos = 0;
    while (n < 3) {
        size_t colon = clock.find(':', pos);
        const size_t len = colon == std::string_view::npos ? std::string_view::npos : colon - pos;
        std::string_view piece = clock.substr(pos, len);
        if (!all_digits(piece) || piece.size() > 2) return std::nullopt;
        hms[n++] = number(piece);
        if (colon == std::string_view::npos) break;
        pos = colon + 1;
        if (n == 3) return std::nullopt;
    }
    if (n < 2 || hms[0] > 23 || hms[1] > 59 || hms[2] > 60) return std::nullopt;

    int offset = 0;
    if (t.size() > k + 4 && !zone_offset(t[k + 4], offset)) return std::nullopt;

    char buf[48];
    int len = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hms[0], hms[1], hms[2]);
    std::string out(buf, static_cast<size_t>(len));
    if (offset == 0) {
        out += 'Z';
    } else {
        int a = offset < 0 ? -offset : offset;
        len = std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset < 0 ? '-' : '+', a / 60, a % 60);
        out.append(buf, static_cast<size_t>(len));
    }
    return out;
}

std::optional<std::string> date(const Message& m) {
    const auto& v = m.field(Field::Date);
    if (!v) return std::nullopt;
    return parse_date(*v);
}

}  // namespace brevora::mail::mime
