"""Synthetic corpora for the benchmarks, made deterministically (no downloaded text)."""

import os
import random

WORDS = (
    "the quick brown fox jumps over lazy dog river mountain city harbour engine signal market "
    "garden window letter reason answer number system process library document section chapter "
    "memory record index search method result value table column report summary detail example "
    "history science culture language travel winter summer morning evening village station bridge "
    "café naïve über straße ελληνικά русский 日本語 中文"
).split()


def _sentence(rng):
    n = rng.randint(6, 18)
    words = [rng.choice(WORDS) for _ in range(n)]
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
