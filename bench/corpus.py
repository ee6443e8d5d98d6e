"""Synthetic corpora for the benchmarks, made deterministically (no downloaded text)."""

import os
import random

WORDS = (
    "the quick brown fox jumps over lazy dog river mountain city harbour engine signal market "
    "garden window letter reason answer number system process library document section chapter "
    "memory record index search method result value table column report summary detail example "
    "history science culture language travel winter summer morning evening village station bridge"
).split()
# Words outside ASCII turn up now and then, as in ordinary English prose.
RARE_WORDS = "café naïve über straße ελληνικά русский 日本語 中文".split()


def _word(rng):
    return rng.choice(RARE_WORDS) if rng.random() < 0.01 else rng.choice(WORDS)


def _sentence(rng):
    n = rng.randint(6, 18)
    words = [_word(rng) for _ in range(n)]
    words[0] = words[0].capitalize()
    return " ".join(words) + rng.choice([".", ".", ".", "?", "!"])


def _paragraph(rng):
    return " ".join(_sentence(rng) for _ in range(rng.randint(2, 9)))


def plain_text(size, seed=1):
    """About `size` bytes of plain text: prose paragraphs, headings, lists and the odd table."""
    rng = random.Random(seed)
    parts, total = [], 0
    while total < size:
        r = rng.random()
        if r < 0.08:
            block = " ".join(rng.choice(WORDS) for _ in range(3)).upper()
        elif r < 0.14:
            title = _sentence(rng).rstrip(".?!")
            block = f"{title}\n{'=' * max(4, len(title))}"
        elif r < 0.22:
            block = "\n".join(f"- {_sentence(rng)}" for _ in range(rng.randint(2, 6)))
        elif r < 0.25:
            block = "\n".join(" | ".join(rng.choice(WORDS) for _ in range(4)) for _ in range(rng.randint(3, 8)))
        else:
            block = _paragraph(rng)
        parts.append(block)
        total += len(block.encode()) + 2
    return ("\n\n".join(parts) + "\n").encode()


def ensure(path, maker, size):
    if not os.path.exists(path) or os.path.getsize(path) < size * 0.95:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(maker(size))
    return path


def markdown(size, seed=2):
    """About `size` bytes of Markdown: ATX and setext headings, prose, lists, tables, code fences."""
    rng = random.Random(seed)
    parts, total = [], 0
    while total < size:
        r = rng.random()
        if r < 0.08:
            block = "#" * rng.randint(1, 4) + " " + _sentence(rng).rstrip(".?!")
        elif r < 0.18:
            block = "\n".join(f"{rng.choice(['-', '*', '1.'])} {_sentence(rng)}" for _ in range(rng.randint(2, 6)))
        elif r < 0.23:
            rows = ["| a | b | c |", "|---|---|---|"]
            rows += ["| " + " | ".join(rng.choice(WORDS) for _ in range(3)) + " |" for _ in range(rng.randint(2, 8))]
            block = "\n".join(rows)
        elif r < 0.28:
            block = "```python\n" + "\n".join(f"x = {rng.randint(0, 999)}  # {rng.choice(WORDS)}" for _ in range(5)) + "\n```"
        else:
            p = _paragraph(rng)
            block = p.replace(" river ", " **river** ").replace(" signal ", " [signal](http://example.com) ")
        parts.append(block)
        total += len(block.encode()) + 2
    return ("\n\n".join(parts) + "\n").encode()


def html(size, seed=3, unclosed=False):
    """About `size` bytes of HTML; with `unclosed`, no </p> and </li> (legal, and the worst case
    for the search of implied ends)."""
    rng = random.Random(seed)
    end_p = "" if unclosed else "</p>"
    end_li = "" if unclosed else "</li>"
    parts, total = ["<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Bench</title></head><body>"], 0
    while total < size:
        r = rng.random()
        if r < 0.08:
            level = rng.randint(1, 3)
            block = f"<h{level}>{_sentence(rng).rstrip('.?!')}</h{level}>"
        elif r < 0.18:
            items = "".join(f"<li>{_sentence(rng)}{end_li}" for _ in range(rng.randint(2, 6)))
            block = f"<ul>{items}</ul>"
        elif r < 0.23:
            rows = "".join(
                "<tr>" + "".join(f"<td>{rng.choice(WORDS)}</td>" for _ in range(3)) + "</tr>" for _ in range(rng.randint(2, 6))
            )
            block = f"<table><tr><th>a</th><th>b</th><th>c</th></tr>{rows}</table>"
        else:
            p = _paragraph(rng).replace(" signal ", ' <a href="http://example.com/x">signal</a> ')
            block = f"<p>{p}{end_p}"
        parts.append(block)
        total += len(block.encode()) + 1
    parts.append("</body></html>")
    return "\n".join(parts).encode()


def rtf(size, seed=4):
    """About `size` bytes of RTF in the shape word processors write: styles, runs, escapes."""
    rng = random.Random(seed)
    head = (
        r"{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Arial;}}"
        r"{\stylesheet{\s0 Normal;}{\s1 heading 1;}{\s2 heading 2;}}{\info{\title Bench}{\author Bench}}" "\n"
    )
    parts, total = [head], len(head)
    while total < size:
        r = rng.random()
        if r < 0.08:
            block = r"{\pard\s1\b\fs32 " + _sentence(rng).rstrip(".?!") + r"\par}"
        else:
            words = "".join(c if ord(c) < 128 else "" for c in _paragraph(rng))
            block = r"{\pard\f0\fs24 " + words.replace(" river ", r" {\b river} ").replace(" engine ", r" {\i engine} ") + r" caf\'e9\par}"
        parts.append(block + "\n")
        total += len(block) + 1
    parts.append("}")
    return "".join(parts).encode()
