"""The corpus sources: a small Markdown dialect read into the ordered units the corpus is made from
and the measure compares with.

A source is a sequence of units separated by blank lines:
  `# `, `## `, `### `  heading of that level (one line)
  `- text`            bulleted list item (one line each, consecutive lines form one list)
  `\\- text`           an item typed with a dash: a paragraph of its own that starts with "- "
  `1. text`           numbered list item
  ``` lang ... ```    code block, its lines kept as written
  anything else       a paragraph (its lines joined with spaces)
Inline `code` spans may appear in paragraphs and items.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCES = os.path.join(HERE, "sources")

HEADING = re.compile(r"^(#{1,3}) (.+)$")
BULLET = re.compile(r"^- (.+)$")
TYPED = re.compile(r"^\\- (.+)$")
NUMBERED = re.compile(r"^(\d+)\. (.+)$")


def unit(kind, text, **extra):
    u = {"kind": kind, "text": text}
    u.update(extra)
    return u


def parse(text):
    """The units of one source, in order. kinds: heading (level), para, item (list: bullet, typed,
    numbered; number), code (lang, lines)."""
    units = []
    lines = text.split("\n")
    i = 0
    para = []

    def flush():
        if para:
            units.append(unit("para", " ".join(para)))
            para.clear()

    while i < len(lines):
        line = lines[i].rstrip()
        if line.startswith("```"):
            flush()
            lang = line[3:].strip()
            body = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i].rstrip())
                i += 1
            units.append(unit("code", "\n".join(body), lang=lang, lines=body))
            i += 1
            continue
        m = HEADING.match(line)
        if m:
            flush()
            units.append(unit("heading", m.group(2), level=len(m.group(1))))
        elif TYPED.match(line):
            flush()
            units.append(unit("item", TYPED.match(line).group(1), list="typed"))
        elif BULLET.match(line):
            flush()
            units.append(unit("item", BULLET.match(line).group(1), list="bullet"))
        elif NUMBERED.match(line):
            flush()
            m = NUMBERED.match(line)
            units.append(unit("item", m.group(2), list="numbered", number=int(m.group(1))))
        elif not line.strip():
            flush()
        else:
            para.append(line.strip())
        i += 1
    flush()
    return units


def load_all():
    """{name: units} for every source, name being the file's stem."""
    out = {}
    for f in sorted(os.listdir(SOURCES)):
        if f.endswith(".md"):
            with open(os.path.join(SOURCES, f), encoding="utf-8") as fh:
                out[f[:-3]] = parse(fh.read())
    return out


def groups(units):
    """The units with consecutive list items of one kind gathered: ("list", kind, [items]) or
    ("unit", u). Typed items stay single paragraphs."""
    out = []
    for u in units:
        if u["kind"] == "item" and u["list"] != "typed":
            if out and out[-1][0] == "list" and out[-1][1] == u["list"]:
                out[-1][2].append(u)
                continue
            out.append(("list", u["list"], [u]))
        else:
            out.append(("unit", None, u))
    return out
