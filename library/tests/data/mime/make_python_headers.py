#!/usr/bin/env python3
"""Writes python_headers.jsonl: generated Subject, address and Date header values with what
Python's email package (policy.default) reads from them. The MIME parser's tests compare
against this table; rows where the two disagree on purpose are listed in the test.

Each line: {"id", "kind" ("subject" | "addresses" | "date"), "raw" (the header value, one
character per byte), "expected"}. Subjects are texts; addresses are [display name, address]
pairs; dates are seconds since 1970 in UTC, or null when Python finds no date.

Run: python3 make_python_headers.py > python_headers.jsonl
"""
import itertools
import json
import sys
from email import message_from_bytes, policy


def text(s):
    """Python keeps raw 8-bit header bytes as surrogate escapes: read them as UTF-8."""
    return s.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def read(name, raw):
    msg = message_from_bytes(name.encode() + b": " + raw + b"\n\nbody\n", policy=policy.default)
    return msg[name]


SUBJECTS = [
    b"plain subject",
    b"=?utf-8?q?caf=C3=A9?=",
    b"=?UTF-8?B?w6k=?=",
    b"=?iso-8859-1?q?caf=E9_au_lait?=",
    b"=?utf-8?q?a?= =?utf-8?q?b?=",
    b"=?utf-8?q?a?= b",
    b"a =?utf-8?q?b?=",
    b"=?utf-8?B?4oI=?= =?utf-8?B?rA==?=",
    b"=?utf-8?q?=C3=A9?= =?iso-8859-1?q?=E9?=",
    b"=?utf-8?q?abc",
    b"=?utf-8?x?abc?=",
    b"Re: [list] =?utf-8?q?Gr=C3=BC=C3=9Fe?= aus Bern",
    b"caf\xc3\xa9 direct",
    b"=?utf-8*en?q?hi?=",
    b"  spaced  out  ",
    b"=?windows-1252?q?=93quoted=94?=",
    b"=?shift_jis?b?gqA=?=",
    b"pre=?utf-8?q?X?=post",
]

NAMES = [b"", b"Ann Lee ", b"\"Lee, Ann\" ", b"=?utf-8?q?J=C3=B6rg?= ", b"\"A \\\"Q\\\" B\" "]
ADDRS = [b"<ann@x.org>", b"<a.b+c@sub.example.com>", b"<@relay:user@host>"]
ADDRESS_LISTS = [
    b"a@b.c",
    b"ann@x (Ann Lee)",
    b"ann@x (Ann (the (first)) Lee)",
    b"Team: a@x, B <b@y>;, c@z",
    b"undisclosed-recipients:;",
    b"a@x, Bob <b@y>, \"C, D\" <c@z>",
    b"X < a @ b >",
    b"J\xc3\xb6rg <j@x>",
    b"\"a b\"@x",
    b",, a@x ,",
]
for name, addr in itertools.product(NAMES, ADDRS):
    ADDRESS_LISTS.append(name + addr)

DATES = [
    b"Tue, 1 Jul 2003 10:52:37 +0200",
    b"Tue, 01 Jul 2003 10:52:37 -0530",
    b"1 Jul 2003 10:52:37 +0000",
    b"1 Jul 2003 10:52:37 -0000",
    b"1 Jul 2003 10:52 +0100",
    b"1 jul 2003 10:52:37",
    b"Thursday, 1 Jul 2003 10:52:37 GMT",
    b"1 Jul 03 10:52:37 EST",
    b"1 Jul 99 10:52:37 PDT",
    b"1 Jul 103 10:52:37 UT",
    b"1 Jul 2003 10:52:37 CDT",
    b"(c) Tue, 1 Jul 2003 10:52:37 +0200 (CEST)",
    b"29 Feb 2004 00:00:00 +0000",
    b"29 Feb 2003 00:00:00 +0000",
    b"32 Jan 2003 00:00:00 +0000",
    b"1 Foo 2003 00:00:00 +0000",
    b"1 Jan 2003 24:00:00 +0000",
    b"1 Jan 2003 23:60:00 +0000",
    b"1 Jan 2003",
    b"yesterday",
    b"Mon, 31 Dec 2035 23:59:59 +1400",
    b"Sat, 1 Jan 2000 00:00:00 -1200",
]
for day, mon, year, zone in itertools.product(["1", "28"], ["Jan", "Jun", "Dec"], ["1999", "2024", "70"],
                                              ["+0000", "-0800", "EDT"]):
    DATES.append(f"{day} {mon} {year} 12:34:56 {zone}".encode())


def main():
    rows = []
    for raw in SUBJECTS:
        rows.append(("subject", raw, text(str(read("Subject", raw)).strip())))
    for raw in ADDRESS_LISTS:
        header = read("To", raw)
        rows.append(("addresses", raw, [[text(a.display_name), text(a.addr_spec)] for a in header.addresses]))
    for raw in DATES:
        try:
            dt = read("Date", raw).datetime
        except Exception:  # noqa: BLE001 - Python raises for some out-of-range dates
            dt = None
        if dt is not None and dt.tzinfo is None:
            from datetime import timezone
            dt = dt.replace(tzinfo=timezone.utc)
        rows.append(("date", raw, None if dt is None else int(dt.timestamp())))
    for n, (kind, raw, expected) in enumerate(rows, 1):
        line = {"id": n, "kind": kind, "raw": raw.decode("latin-1"), "expected": expected}
        sys.stdout.write(json.dumps(line, ensure_ascii=True) + "\n")


if __name__ == "__main__":
    main()
