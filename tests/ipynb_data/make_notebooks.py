"""Writes the notebook test files of this folder with nbformat (test-only tool).

Run from anywhere: python3 tests/ipynb_data/make_notebooks.py
"""

import base64
import os
import struct
import zlib

import nbformat
from nbformat import v3, v4

HERE = os.path.dirname(os.path.abspath(__file__))


def tiny_png(r, g, b):
    """A 1x1 RGB PNG, written byte by byte here."""

    def chunk(kind, body):
        crc = zlib.crc32(kind + body) & 0xFFFFFFFF
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

    ihdr = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    idat = zlib.compress(bytes([0, r, g, b]))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


RED = tiny_png(255, 0, 0)
BLUE = tiny_png(0, 0, 255)


def b64(data):
    return base64.b64encode(data).decode("ascii")


def version4():
    nb = v4.new_notebook()
    nb.metadata["kernelspec"] = {"name": "python3", "display_name": "Python 3", "language": "python"}
    nb.metadata["language_info"] = {"name": "python"}
    nb.cells = [
        v4.new_markdown_cell("# Analysis\n\nA chart: ![chart](attachment:chart.png)"),
        v4.new_code_cell(
            "print('hello')",
            outputs=[v4.new_output("stream", name="stdout", text="hello\n")],
        ),
        v4.new_code_cell(
            "1 / 0",
            outputs=[
                v4.new_output(
                    "error",
                    ename="ZeroDivisionError",
                    evalue="division by zero",
                    traceback=[
                        "\x1b[0;31m---------------------------------------------------------------------------\x1b[0m",
                        "\x1b[0;31mZeroDivisionError\x1b[0m: division by zero",
                    ],
                )
            ],
        ),
        v4.new_code_cell(
            "plot()",
            outputs=[v4.new_output("display_data", data={"image/png": b64(RED), "text/plain": "<Figure>"})],
        ),
        v4.new_code_cell(
            "table",
            execution_count=4,
            outputs=[
                v4.new_output(
                    "execute_result",
                    data={"text/html": "<table><tr><td>Hi</td></tr></table>", "text/plain": "plain table"},
                    execution_count=4,
                )
            ],
        ),
        v4.new_code_cell(
            "note",
            execution_count=5,
            outputs=[
                v4.new_output(
                    "execute_result",
                    data={"text/markdown": "**bold** note", "text/plain": "note"},
                    execution_count=5,
                )
            ],
        ),
        v4.new_markdown_cell(
            "Again: ![](attachment:chart.png)",
            attachments={"chart.png": {"image/png": b64(BLUE)}},
        ),
    ]
    # The first cell's attachment, set after construction so that both cells name "chart.png".
    nb.cells[0]["attachments"] = {"chart.png": {"image/png": b64(RED)}}
    nbformat.validate(nb)
    return nbformat.writes(nb)


def version3():
    nb = v3.new_notebook(name="old")
    nb.metadata["language"] = "python"
    ws = v3.new_worksheet(
        cells=[
            v3.new_heading_cell("Intro", level=2),
            v3.new_text_cell("markdown", source="Some *text*."),
            v3.new_code_cell(
                input="x = 1\nx",
                language="python",
                prompt_number=1,
                # The older output type is not one the reader renders.
                outputs=[v3.new_output("pyout", output_text="1", prompt_number=1)],
            ),
            v3.new_heading_cell("Deep", level=9),
            v3.new_text_cell("raw", source="plain text"),
        ]
    )
    nb.worksheets.append(ws)
    return v3.writes_json(nb)


def main():
    with open(os.path.join(HERE, "v4_outputs.ipynb"), "w", encoding="utf-8") as f:
        f.write(version4())
    text3 = version3()
    # The same layout must come out of the library's own version-3 writer.
    assert '"worksheets"' in nbformat.writes(nbformat.reads(text3, as_version=3), version=3)
    with open(os.path.join(HERE, "v3_worksheets.ipynb"), "w", encoding="utf-8") as f:
        f.write(text3)


if __name__ == "__main__":
    main()
