"""Chunks one document and prints its chunks: python chunk_file.py PATH [MODE]."""

import sys

import py_brevora


def main() -> int:
    path = sys.argv[1]
    mode = sys.argv[2] if len(sys.argv) > 2 else "default"
    with open(path, "rb") as f:
        data = f.read()
    result = py_brevora.get_chunks_from_bytes(data, path, mode, 3, 1, 3, 15)
    for i, chunk in enumerate(result["chunks"]):
        print(f"--- chunk {i} [{chunk['content_type']}] {chunk['metadata']}")
        print(chunk["content"])
    print(f"--- {len(result['chunks'])} chunks in {result['native_ms']} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
