"""Text a PDF page shows through its annotations: filled form fields read at their place (their
appearance, or their value where they have none), printed FreeText boxes, stamps and signature
appearances; hidden fields, screen-only notes and field names stay out. The fixtures are written by
fixtures/pdf/make_form_fixtures.py."""

import os

import pytest

from py_brevora import _native

FIXTURES = os.path.join(os.path.dirname(__file__), "fixtures", "pdf")


def path(name):
    return os.path.join(FIXTURES, name + ".pdf")


def flat(text):
    return " ".join(text.split())


# (fixture, text in reading order, text that must not appear)
CASES = [
    # Labels drawn by the page, values by the fields under them.
    ("form_reportlab", ["Applicant name:", "Margaret Hamilton", "Country:", "Norway", "I agree"],
     ["applicant_name", "country_choice", "agree_box", "Routing code", "internal_code"]),
    # Nothing but fields: a one-line appearance of a long value shows what fits in the field.
    ("form_only", ["This certificate confirms that the holder is insured", "Issued by Helvetia Mutual"],
     ["last day of February", "certificate_body", "signed_by"]),
    # A value without an appearance, a FreeText box, a stamp, a signature and a field whose text
    # stands partly below it; a field not viewed, a sticky note's contents and a box without the
    # print flag do not show.
    ("annotations", ["Account holder:", "Zoë Ångström", "Remember the deadline", "APPROVED",
                     "Signed electronically by Anna Keller, Rüschlikon", "Reference 2024-117"],
     ["Clerk note", "Private reviewer remark", "Screen only hint", "clerk_note", "signature"]),
]


@pytest.mark.parametrize("name, shown, hidden", CASES)
def test_annotation_text_reads_at_its_place(name, shown, hidden):
    md = flat(_native.pdf_to_markdown(path(name)))
    at = [md.find(t) for t in shown]
    assert -1 not in at, md
    assert at == sorted(at), md
    for t in hidden:
        assert t not in md, md


def test_button_caption_is_no_field_text():
    # The page draws the caption a point from where the button's appearance draws it again.
    md = _native.pdf_to_markdown(path("annotations"))
    assert md.count("Submit") == 1 and "**" not in md, md


@pytest.mark.parametrize("name, shown, hidden", CASES)
def test_every_route_reads_the_fields(name, shown, hidden):
    p = path(name)
    routes = {
        "default": _native.chunk_pdf(p)["chunks"],
        "structural": _native.chunk_pdf_structural(p)["chunks"],
        "sentence": _native.chunk_pdf_sentence(p, 2)["chunks"],
        "stream": list(_native.stream_pdf_chunks(p, "default", 3, 1, 3, 15)),
    }
    for route, chunks in routes.items():
        text = flat(" ".join(c["content"] for c in chunks))
        for t in shown:
            assert t in text, (route, text)
        for t in hidden:
            assert t not in text, (route, text)

