// Subjects, address pairs and date instants against what Python's email package reads from the
// same header values (data/mime/python_headers.jsonl, made by make_python_headers.py). Every row
// where the parser reads a header differently is listed below with its reason; any other
// disagreement, or a listed row that now agrees, fails.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "base/json.h"
#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// id -> why the parser reads it differently.
const std::map<int, const char*> DISAGREEMENTS = {
    {20, "\"addr (Name)\": the parser takes the comment as the display name; Python drops it"},
    {21, "the same with nested comments"},
    {53, "3-digit year: the parser adds 1900 (RFC 5322 section 4.3); Python keeps year 103"},
    {55, "a comment before the weekday: the parser skips comments anywhere; Python finds no date"},
};

// The header value: the table holds one character per byte.
std::string bytes_of(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {  // U+0080..U+00FF, two bytes
            out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        }
    }
    return out;
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "YYYY-MM-DDTHH:MM:SS" plus "Z" or "+HH:MM" to seconds since 1970.
int64_t instant(const std::string& s) {
    auto num = [&](size_t at, size_t n) { return std::stoll(s.substr(at, n)); };
    int64_t t = days_from_civil(num(0, 4), static_cast<unsigned>(num(5, 2)), static_cast<unsigned>(num(8, 2))) * 86400 +
                num(11, 2) * 3600 + num(14, 2) * 60 + num(17, 2);
    if (s[19] != 'Z') t -= (s[19] == '-' ? -1 : 1) * (num(20, 2) * 3600 + num(23, 2) * 60);
    return t;
}

TEST(MimePythonTable, AgreesExceptListedRows) {
    std::ifstream in(std::string(BREVORA_TEST_DATA) + "/mime/python_headers.jsonl");
    ASSERT_TRUE(in);
    std::set<int> differ;
    std::string line;
    size_t rows = 0;
    while (std::getline(in, line)) {
        ++rows;
        Json row = Json::parse(line);
        const int id = row["id"].get<int>();
        const std::string raw = bytes_of(row["raw"].get<std::string>());
        const std::string kind = row["kind"].get<std::string>();
        const Json& want = row["expected"];
        bool same = false;
        std::string got;
        if (kind == "subject") {
            got = std::string(decode_unstructured(raw));
            while (!got.empty() && got.back() == ' ') got.pop_back();
            while (!got.empty() && got.front() == ' ') got.erase(0, 1);
            same = got == want.get<std::string>();
        } else if (kind == "addresses") {
            Json pairs = Json::array();
            for (const auto& a : parse_address_list(raw))
                pairs.push_back({a.name.value_or(""), a.address.value_or("")});
            got = pairs.dump();
            same = pairs == want;
        } else {
            auto d = parse_date(raw);
            got = d.value_or("none");
            same = want.is_null() ? !d : (d && instant(*d) == want.get<int64_t>());
        }
        if (!same) {
            differ.insert(id);
            if (!DISAGREEMENTS.count(id))
                ADD_FAILURE() << "row " << id << " (" << kind << ") " << raw << ": got " << got << ", Python "
                              << want.dump();
        }
    }
    EXPECT_GT(rows, 0u);
    for (const auto& [id, why] : DISAGREEMENTS)
        EXPECT_TRUE(differ.count(id)) << "row " << id << " now agrees with Python: " << why;
}

}  // namespace
}  // namespace brevora::mail::mime
