"""Makes the .msg fixtures: each message is laid out as a folder tree of MAPI streams by the test
helper (tests/support/msg_fixtures.py) and packed by an independent compound-file writer, libgsf's
`gsf createole` (Debian libgsf-bin). The expected Markdown beside each file is written by hand
below. Run from this directory: python3 make_fixtures.py"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from support import msg_fixtures as fx  # noqa: E402
from support.msg_fixtures import PT_LONG, PT_SYSTIME, Message  # noqa: E402

PNG = bytes.fromhex(
    "89504E470D0A1A0A0000000D4948445200000001000000010806000000"
    "1F15C4890000000D49444154789C6360000002000001E221BC330000000049454E44AE426082"
)
RTF = (
    b"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n"
    b"\\f0\\fs20 Dear team,\\par\n\\par\nThe {\\b launch} moved to Friday.\\par\n}"
)


def note():
    m = Message().string(0x0037, "Launch update").string(0x0C1A, "Ann Lee").string(0x5D01, "ann@example.com")
    m.prop(PT_LONG, 0x3FFD, 1252).prop(PT_SYSTIME, 0x0039, fx.filetime(2025, 2, 3, 8, 15))
    m.recipient("Bob", "bob@example.com", 1).recipient("Cy", "cy@example.com", 2)
    m.binary(0x1009, fx.lzfu(RTF))
    m.attachment("pixel.png", PNG, mime="image/png").attachment("plan.txt", b"plan", mime="text/plain")
    return m, (
        "# Launch update\n\n**From:** Ann Lee <ann@example.com>  \n**To:** Bob <bob@example.com>  \n"
        "**Cc:** Cy <cy@example.com>  \n**Sent:** 2025-02-03 08:15:00\n\nDear team,\n\n"
        "The **launch** moved to Friday.\n\n## Attachments\n\n- pixel.png (image/png)\n- plan.txt (text/plain)"
    )


def forward():
    inner = Message().string(0x0037, "Original").string(0x0C1A, "Zed").string(0x1000, "First words.")
    m = Message().string(0x0037, "Fwd: Original").binary(0x1013, b"<p>See <b>below</b>.</p>")
    m.recipient("Bob", "bob@example.com", 1).attachment(embedded=inner)
    return m, (
        "# Fwd: Original\n\n**To:** Bob <bob@example.com>\n\nSee below.\n\n## Attachments\n\n"
        "- Original.msg\n\n**Subject:** Original  \n**From:** Zed\n\nFirst words."
    )


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, make in [("note", note), ("forward", forward)]:
        message, expected = make()
        with tempfile.TemporaryDirectory() as work:
            fx.write_tree(message, work)
            top = sorted(os.listdir(work))
            subprocess.run(["gsf", "createole", os.path.join(here, name + ".msg"), *top], cwd=work, check=True,
                           stdout=subprocess.DEVNULL)
        with open(os.path.join(here, name + ".md"), "w", encoding="utf-8") as f:
            f.write(expected)


if __name__ == "__main__":
    main()
