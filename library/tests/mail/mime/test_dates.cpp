// Date header forms and their RFC 3339 rendering.
#include <gtest/gtest.h>

#include <string>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Checks parse_date by table and then through parse and date on whole messages. The result keeps
// the offset as written instead of converting to UTC, and a zero, missing or unknown zone becomes
// Z. Missing seconds are filled in as 00, but a field out of range gives no date at all rather
// than a corrected one.
struct DateCase {
    const char* in;
    std::optional<std::string> out;
};

// Short years are widened by size: 03 is below 50 and gives 2003, 99 gives 1999, and the
// three-digit 103 is added to 1900 and gives 2003. 29 February passes in 2004 but not in 1900,
// which divides by 100 and not by 400. The limits are tested from both sides where it matters:
// second 60 passes and 61 fails, and an offset fails with 60 minutes or 24 hours.
const DateCase DATES[] = {
    {"Tue, 1 Jul 2003 10:52:37 +0200", "2003-07-01T10:52:37+02:00"},
    {"Tue, 01 Jul 2003 10:52:37 -0530", "2003-07-01T10:52:37-05:30"},
    {"1 Jul 2003 10:52:37 +0000", "2003-07-01T10:52:37Z"},
    {"1 Jul 2003 10:52:37 -0000", "2003-07-01T10:52:37Z"},
    {"1 Jul 2003 10:52 +0100", "2003-07-01T10:52:00+01:00"},  // no seconds
    {"1 jul 2003 10:52:37", "2003-07-01T10:52:37Z"},          // no zone, month in any case
    {"Thursday, 1 Jul 2003 10:52:37 GMT", "2003-07-01T10:52:37Z"},
    {"1 Jul 03 10:52:37 EST", "2003-07-01T10:52:37-05:00"},  // two-digit year below 50
    {"1 Jul 99 10:52:37 PDT", "1999-07-01T10:52:37-07:00"},  // two-digit year from 50
    {"1 Jul 103 10:52:37 UT", "2003-07-01T10:52:37Z"},       // three-digit year
    {"1 Jul 2003 10:52:37 CDT", "2003-07-01T10:52:37-05:00"},
    {"1 Jul 2003 10:52:37 Z", "2003-07-01T10:52:37Z"},
    {"1 Jul 2003 10:52:37 A", "2003-07-01T10:52:37Z"},  // military zones carry no offset
    {"1 Jul 2003 10:52:37 XYZ", "2003-07-01T10:52:37Z"},
    {"(c) Tue, (x (y)) 1 Jul 2003 10:52:37 +0200 (CEST)", "2003-07-01T10:52:37+02:00"},
    {"Tue,1 Jul 2003 10:52:37 +0200", "2003-07-01T10:52:37+02:00"},
    {"29 Feb 2004 00:00:00 +0000", "2004-02-29T00:00:00Z"},
    {"31 Dec 1999 23:59:60 +0000", "1999-12-31T23:59:60Z"},  // a leap second as written
    {"29 Feb 2003 00:00:00 +0000", std::nullopt},
    {"29 Feb 1900 00:00:00 +0000", std::nullopt},
    {"32 Jan 2003 00:00:00 +0000", std::nullopt},
    {"0 Jan 2003 00:00:00 +0000", std::nullopt},
    {"1 Foo 2003 00:00:00 +0000", std::nullopt},
    {"1 Jan 2003 24:00:00 +0000", std::nullopt},
    {"1 Jan 2003 23:60:00 +0000", std::nullopt},
    {"1 Jan 2003 23:00:61 +0000", std::nullopt},
    {"1 Jan 2003 23:00:00 +0960", std::nullopt},
    {"1 Jan 2003 23:00:00 +2400", std::nullopt},
    {"1 Jan 20031 23:00:00 +0000", std::nullopt},
    {"1 Jan 2003 23:00:00:00 +0000", std::nullopt},
    {"1 Jan 2003 2300 +0000", std::nullopt},
    {"1 Jan 2003", std::nullopt},
    {"", std::nullopt},
    {"yesterday", std::nullopt},
};

TEST(MimeDates, Table) {
    for (const auto& c : DATES) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(parse_date(c.in), c.out);
    }
}

TEST(MimeDates, HeaderField) {
    // The parsed message is a temporary that lives to the end of the full expression, so the
    // reference from root stays valid while date reads it.
    EXPECT_EQ(date(parse("Date: 2 Jan 2024 03:04:05 +0100\n\n")->root()), "2024-01-02T03:04:05+01:00");
    // An unreadable value and an absent header both give nullopt, so the result alone does not
    // tell them apart.
    EXPECT_EQ(date(parse("Date: nonsense\n\n")->root()), std::nullopt);
    EXPECT_EQ(date(parse("Subject: x\n\n")->root()), std::nullopt);
}

}  // namespace
}  // namespace brevora::mail::mime
