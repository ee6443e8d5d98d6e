"""A mailbox thread's message-ids in its chunks' metadata: one str per id for the whole call.

Each message of a long thread names every message before it in its References, so the same ids
come back in every later message's list. Each list is the chunk's own, and its items are the one
str made for that id.
"""

import pytest

from py_brevora import _native

SEP = b"From sender@example.org Wed Mar  5 10:00:00 2025\n"


def thread(count, domain="example.org"):
    out = []
    for i in range(count):
        refs = b"".join(b" <t%d@%s>\n" % (k, domain.encode()) for k in range(i))
        out.append(SEP + b"Subject: part %d\nMessage-ID: <t%d@%s>\n" % (i, i, domain.encode())
                   + (b"References:" + refs if refs else b"")
                   + (b"In-Reply-To: <t%d@%s>\n" % (i - 1, domain.encode()) if i else b"")
                   + b"\nBody of message %d.\n\nA second paragraph of it.\n\n" % i)
    return b"".join(out)


def by_message(chunks):
    """The metadata of every chunk that carries message keys, by message number."""
    out = {}
    for c in chunks:
        m = c["metadata"]
        if "message_index" in m:
            out.setdefault(m["message_index"], []).append(m)
    return out


def all_chunk_forms(data, tmp_path):
    path = tmp_path / "thread.mbox"
    path.write_bytes(data)
    yield "bytes", _native.get_chunks_from_bytes(data, "thread.mbox", "section", 3, 1, 3, 15)["chunks"]
    yield "path", _native.chunk_eml_section(str(path))["chunks"]
    yield "stream", list(_native.stream_eml_chunks(str(path), "default", 300, 50, 3, 4))


@pytest.mark.parametrize("domain", ["example.org", "exämple.org"], ids=["ascii", "non-ascii"])
def test_thread_references_are_right_and_each_list_the_chunks_own(tmp_path, domain):
    # An id outside ASCII is not shared but reads the same.
    count = 40
    for form, chunks in all_chunk_forms(thread(count, domain), tmp_path):
        metas = by_message(chunks)
        assert sorted(metas) == list(range(1, count + 1)), form
        lists = []
        for n, ms in metas.items():
            for m in ms:
                assert m["message_id"] == f"t{n - 1}@{domain}", form
                assert m["references"] == [f"t{k}@{domain}" for k in range(n - 1)], form
                assert m["in_reply_to"] == ([f"t{n - 2}@{domain}"] if n > 1 else []), form
                lists.append(m["references"])
        assert len({id(x) for x in lists}) == len(lists), f"{form}: a list handed to two chunks"
        lists[-1].append("changed")
        assert lists[-2] == [f"t{k}@{domain}" for k in range(len(lists[-2]))], form


def test_a_thread_makes_one_str_per_message_id(tmp_path):
    # Each message's list held a str of its own per reference: some 80 bytes in Python for the
    # 20 of the mailbox, a thread's strs growing with the square of its length.
    count = 60
    for form, chunks in all_chunk_forms(thread(count), tmp_path):
        strs = {}
        for ms in by_message(chunks).values():
            for m in ms:
                for text in [*m["references"], *m["in_reply_to"]]:
                    strs.setdefault(text, set()).add(id(text))
        assert len(strs) == count - 1, form
        assert {t for t, ids in strs.items() if len(ids) > 1} == set(), form


def test_repeated_long_header_values_are_shared_across_messages(tmp_path):
    # A long sender or date repeated on every message is a value of each message's own in the
    # core; in Python it is one str however many messages carry it.
    sender = "A Sender With A Long Display Name <sender@example.org>"
    data = b"".join(SEP + b"From: %s\nSubject: s%d\nDate: Wed, 05 Mar 2025 10:00:00 +0000\n\nb %d\n\n"
                    % (sender.encode(), i, i) for i in range(300))
    for form, chunks in all_chunk_forms(data, tmp_path):
        metas = [m for ms in by_message(chunks).values() for m in ms]
        assert len(metas) >= 300 and {m["message_from"] for m in metas} == {sender}, form
        assert len({id(m["message_from"]) for m in metas}) == 1, form
        assert len({id(m["message_date"]) for m in metas}) == 1, form
