"""Long results come back as the exact text, wherever characters beyond ASCII sit in them: they are
made in pieces when such characters are few and far apart, and whole otherwise."""

import pytest

import py_brevora as p

WIDE = ["é", "€", "😀", "\u00a0", "\uffff", "\U0010ffff", "中"]


def spread(gap, chars, lead=0, size=1_200_000):
    """ASCII text of about `size` bytes with one of `chars` after every `gap` ASCII bytes (after
    `lead` bytes first), cut into cells of at most 2,000 characters."""
    ascii_run = "abcdefghij klmnopq rstuvw xyz 0123456789 " * (gap // 40 + 2)
    out = [ascii_run[:lead]] if lead else []
    n = 0
    while n < size:
        out.append(chars[len(out) % len(chars)])
        out.append(ascii_run[:gap])
        n += gap + 1
    text = "".join(out)
    return [text[i:i + 2000].strip() or "x" for i in range(0, len(text), 2000)]


CASES = {
    "ASCII only": [("abc " * 500).strip()] * 100,
    "one character near the start": spread(1_190_000, ["€"], lead=10),
    "one character near the end": spread(150, ["é"], lead=1_199_000, size=200),
    "a few, far apart": spread(100_000, WIDE),
    # ASCII stretches about as long as the shortest one made a piece of its own
    "stretches of 255 bytes": spread(255, WIDE),
    "stretches of 256 bytes": spread(256, WIDE),
    "stretches of 257 bytes": spread(257, ["é", "ß"]),
    "dense": spread(3, WIDE),
    "dense, then far apart": spread(3, ["é"], size=20_000) + spread(5_000, ["😀", "中"]),
    "far apart, then dense": spread(5_000, ["€"]) + spread(2, ["\U0010ffff"], size=50_000),
    "only characters beyond ASCII": ["中" * 2000] * 200,
    # Dense stretches of every length around what is taken in past one unscanned, each followed by
    # ASCII long enough to be cut again: wherever a cut lands, inside a character or not.
    "dense stretches between long ASCII ones": [
        cell for size in (12_000, 17_000, 40_000, 70_000, 150_000)
        for cell in spread(2, WIDE, size=size) + spread(30_000, ["é", "😀"], size=200_000)],
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_markdown_of_a_long_table_is_its_text(case):
    cells = CASES[case]
    data = ("name\n" + "\n".join(cells) + "\n").encode()
    expected = "| name |\n| --- |\n" + "\n".join(f"| {c} |" for c in cells)
    assert p.csv_to_markdown_from_bytes(data) == expected
