"""A plain Python model of how JSON records become Markdown, used to check the native reader.

It renders values that Python's json module has read (dicts keep key order); numbers follow the
reader's number text, derived here from Python's own shortest repr of a float.
"""

from decimal import Decimal

# Characters with the Unicode White_Space property (str.strip would also take U+001C to U+001F).
WHITE_SPACE = "\t\n\x0b\x0c\r \x85\xa0\u1680" + "".join(map(chr, range(0x2000, 0x200B))) + "\u2028\u2029\u202f\u205f\u3000"

ENVELOPE_KEYS = ("features", "data", "results", "items", "records", "rows")
COMPACT_MAX = 4000
MAX_EXPAND_DEPTH = 5
U64_MAX = 2**64 - 1
I64_MIN = -(2**63)


def double_text(x):
    if x == 0:
        return "-0.0" if str(x).startswith("-") else "0.0"
    sign, raw, exp = Decimal(repr(x)).as_tuple()
    power = exp + len(raw) - 1  # power of ten of the first significant digit
    digits = "".join(map(str, raw)).rstrip("0")
    out = "-" if sign else ""
    n = len(digits)
    if -5 <= power <= 15:
        if power < 0:
            return out + "0." + "0" * (-power - 1) + digits
        if power + 1 >= n:
            return out + digits + "0" * (power + 1 - n) + ".0"
        return out + digits[: power + 1] + "." + digits[power + 1 :]
    mant = digits[0] + ("." + digits[1:] if n > 1 else "")
    return f"{out}{mant}e{'-' if power < 0 else '+'}{abs(power)}"


def number_text(v):
    if isinstance(v, int):
        if I64_MIN <= v <= U64_MAX:
            return str(v)
        return double_text(float(v))
    return double_text(v)


def _escape(s):
    out = ['"']
    for ch in s:
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch in "\b\f\n\r\t":
            out.append({"\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t"}[ch])
        elif ord(ch) < 0x20:
            out.append(f"\\u{ord(ch):04x}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def full_compact(v):
    if v is None:
        return "null"
    if v is True:
        return "true"
    if v is False:
        return "false"
    if isinstance(v, (int, float)):
        return number_text(v)
    if isinstance(v, str):
        return _escape(v)
    if isinstance(v, list):
        return "[" + ",".join(full_compact(e) for e in v) + "]"
    return "{" + ",".join(_escape(k) + ":" + full_compact(e) for k, e in v.items()) + "}"


def compact(v):
    text = full_compact(v).encode("utf-8")
    if len(text) <= COMPACT_MAX:
        return text.decode("utf-8")
    cut = COMPACT_MAX
    while cut > 0 and (text[cut] & 0xC0) == 0x80:
        cut -= 1
    return text[:cut].decode("utf-8") + "\u2026"


def scalar_to_string(v):
    if isinstance(v, str):
        return v
    return full_compact(v)


def is_container(v):
    return isinstance(v, (list, dict))


def render_kv(key, v, level, depth, lines):
    ind = "  " * level
    if not is_container(v):
        lines.append(f"{ind}- **{key}:** {scalar_to_string(v)}")
    elif isinstance(v, list) and all(not is_container(e) for e in v):
        lines.append(f"{ind}- **{key}:** " + ", ".join(scalar_to_string(e) for e in v))
    elif depth > MAX_EXPAND_DEPTH:
        lines.append(f"{ind}- **{key}:** {compact(v)}")
    else:
        lines.append(f"{ind}- **{key}:**")
        items = enumerate(v) if isinstance(v, list) else v.items()
        for k, e in items:
            render_kv(f"[{k}]" if isinstance(v, list) else k, e, level + 1, depth + 1, lines)


def render_record(v):
    if isinstance(v, list):
        if not v:
            return "(empty array)"
        lines = []
        for i, e in enumerate(v):
            render_kv(f"[{i}]", e, 0, 0, lines)
        return "\n".join(lines)
    if isinstance(v, dict):
        if not v:
            return "(empty object)"
        lines = []
        for k, e in v.items():
            render_kv(k, e, 0, 0, lines)
        return "\n".join(lines)
    return scalar_to_string(v)


def document_records(root):
    """(record texts, top_level, envelope key) of a whole document."""
    if isinstance(root, list):
        return [render_record(e) for e in root], "array", None
    if isinstance(root, dict):
        for key in ENVELOPE_KEYS:
            if isinstance(root.get(key), list) and root[key]:
                pre = []
                for k, e in root.items():
                    if k == key:
                        continue
                    text = render_record(e).replace("\n", " ") if is_container(e) else scalar_to_string(e)
                    pre.append(f"{k}: {text}")
                records = ["\n".join(pre)] if pre else []
                return records + [render_record(e) for e in root[key]], "object", key
    return [render_record(root)], "object", None


def join(records):
    return "\n\n".join(records).strip(WHITE_SPACE)


def document_markdown(root):
    return join(document_records(root)[0])
