"""JSON figures: ours against json.loads, orjson.loads and orjson plus a Python renderer of the
same Markdown, over records, JSON Lines, an envelope document and one big object; chunk_json against
json.load and orjson.loads (time and peak memory) on real documents; key scaling, size scaling and
peak memory; then the parser alone against RapidJSON and simdjson (C++).

Usage: PYTHONPATH=build-dev/python python bench/bench_json.py [--mb 50]
"""

import argparse
import gc
import json
import os
import random
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from support import json_oracle  # noqa: E402

from common import best_of, peak_rss_ratio  # noqa: E402
import common  # noqa: E402

CORPUS_DIR = os.path.join(HERE, "corpus")


def record(rng, i):
    words = "alpha beta gamma delta river stone cloud market signal harbour".split()
    r = {"id": i, "name": f"item {i}", "price": round(rng.uniform(0, 1000), 2), "active": rng.random() < 0.5}
    for k in range(16):
        r[f"field_{k}"] = " ".join(rng.choice(words) for _ in range(rng.randint(1, 6)))
    r["tags"] = [rng.choice(words) for _ in range(3)]
    return r  # 20 keys


def nested(rng, i, depth=8):
    v = {"leaf": i, "text": "some words here"}
    for d in range(depth - 1):
        v = {f"level{d}": v, "n": d}
    return v


def make_records(size, lines):
    rng = random.Random(11)
    out, total, i = [], 0, 0
    while total < size:
        s = json.dumps(record(rng, i), ensure_ascii=False)
        out.append(s)
        total += len(s) + 2
        i += 1
    if lines:
        return ("\n".join(out) + "\n").encode()
    return ("[\n" + ",\n".join(out) + "\n]").encode()


def make_envelope(size):
    rng = random.Random(12)
    out, total, i = [], 0, 0
    while total < size:
        s = json.dumps(nested(rng, i))
        out.append(s)
        total += len(s) + 1
        i += 1
    return ('{"total": %d, "data": [' % i + ",".join(out) + "]}").encode()


def make_object(keys):
    return ("{" + ",".join(f'"key_{i}": "value number {i}"' for i in range(keys)) + "}").encode()


def ensure(name, maker):
    path = os.path.join(CORPUS_DIR, name)
    if not os.path.exists(path):
        os.makedirs(CORPUS_DIR, exist_ok=True)
        with open(path, "wb") as f:
            f.write(maker())
    return path


def python_renderer(data, lines):
    import orjson

    if lines:
        texts = []
        for line in data.splitlines():
            line = line.strip()
            if line:
                texts.append(json_oracle.render_record(orjson.loads(line)))
        return json_oracle.join(texts)
    return json_oracle.document_markdown(orjson.loads(data))


def flatten(value, path="", out=None):
    """Every scalar of a loaded JSON value as "path: value", in document order."""
    out = [] if out is None else out
    if isinstance(value, dict):
        for k, v in value.items():
            flatten(v, f"{path}.{k}" if path else k, out)
    elif isinstance(value, list):
        for i, v in enumerate(value):
            flatten(v, f"{path}.{i}", out)
    else:
        out.append(f"{path}: {value}")
    return out


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def load_and_flatten(path):
    return flatten(load(path))


# Real JSON tables of 6 to 875 KB: ISO code lists from Debian's package (fetched into the bench
# cache, nothing installed).
SMALL_REAL = ["iso_3166-3.json", "iso_639-5.json", "iso_15924.json", "iso_4217.json", "iso_639-2.json",
              "iso_3166-1.json", "iso_3166-2.json", "iso_639-3.json"]


def small_files():
    """What a call costs beyond its bytes: chunk_json against json.load + flatten."""
    import py_brevora as p
    import real_corpus

    try:
        root = os.path.join(real_corpus.unpacked_package("iso-codes"), "usr/share/iso-codes/json")
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  ISO JSON tables: not fetched ({e})")
        return
    for name in SMALL_REAL:
        path = os.path.join(root, name)
        size = os.path.getsize(path)
        calls = max(5, min(200, int(4e6 / size)))  # fewer for the large ones
        ratio, t = common.small_file_ratio(lambda: p.chunk_json(path), lambda: load_and_flatten(path), calls=calls)
        kb = size / 1e3
        print(f"  small file {name} ({kb:.0f} KB): chunk_json {t * 1e6:.0f} us, x{ratio:.2f} json.load + flatten")
        common.record("json", f"chunk_json speed / json.load + flatten, {name} ({kb:.0f} KB)", ratio,
                      target=">= 1.5")


# Real JSON documents of 100 KB and more: botocore's service descriptions (its sdist from PyPI),
# Node's API descriptions (nodejs-doc, decompressed beside the package's copies) and the two large
# ISO code tables.
BOTOCORE = ("botocore", "1.45.0")
BOTOCORE_SERVICES = ["ec2/2016-11-15", "sagemaker/2017-07-24", "quicksight/2018-04-01", "connect/2017-08-08",
                     "glue/2017-03-31", "s3/2006-03-01", "iam/2010-05-08", "dynamodb/2012-08-10",
                     "lambda/2015-03-31", "sts/2011-06-15"]
NODE_APIS = ["all", "fs", "crypto", "stream", "http", "process", "events", "net"]
ISO_LARGE = ["iso_639-3.json", "iso_3166-2.json"]


def real_documents():
    """(label, path) of each real document the bench finds or fetches into its cache."""
    import real_corpus

    out = []
    try:
        root = real_corpus.unpacked_sdist(*BOTOCORE)
        data = os.path.join(root, f"{BOTOCORE[0]}-{BOTOCORE[1]}", "botocore", "data")
        out += [(s.split("/")[0], os.path.join(data, s, "service-2.json")) for s in BOTOCORE_SERVICES]
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  botocore service descriptions: not fetched ({e})")
    try:
        api = real_corpus.find_files(real_corpus.unpacked_package("nodejs-doc"), [f"{n}.json" for n in NODE_APIS])
        out += [("node " + os.path.basename(path)[:-5], path) for path in api]
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  Node API descriptions: not fetched ({e})")
    try:
        iso = os.path.join(real_corpus.unpacked_package("iso-codes"), "usr/share/iso-codes/json")
        out += [(name[:-5], os.path.join(iso, name)) for name in ISO_LARGE]
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  ISO JSON tables: not fetched ({e})")
    return [(label, path) for label, path in out if os.path.exists(path)]


def real_documents_figures():
    """chunk_json beside json.load and orjson.loads on each real document: the best CPU time of a call,
    the three interleaved over rounds, and the peak memory a fresh process grows by for one call."""
    import py_brevora as p

    orjson = common.peer("orjson")
    docs = real_documents()
    if not docs or orjson is None:
        return
    print("  real documents: chunk_json / json.load, / orjson.loads (CPU), peak memory / orjson's")

    def orjson_load(path):
        with open(path, "rb") as f:
            return orjson.loads(f.read())

    worst = [0.0, 0.0, 0.0]
    for label, path in docs:
        size = os.path.getsize(path)
        calls = max(3, min(50, int(2e7 / size)))
        t = {"ours": float("inf"), "json": float("inf"), "orjson": float("inf")}
        for _ in range(3):
            t["ours"] = min(t["ours"], common.best_cpu(lambda: p.chunk_json(path), calls))
            t["json"] = min(t["json"], common.best_cpu(lambda: load(path), calls))
            t["orjson"] = min(t["orjson"], common.best_cpu(lambda: orjson_load(path), calls))
        mem_ours = common.peak_rss("py_brevora.chunk_json(sys.argv[1])", path)
        mem_orjson = common.peak_rss("import orjson\norjson.loads(open(sys.argv[1], 'rb').read())", path)
        ratios = (t["ours"] / t["json"], t["ours"] / t["orjson"], mem_ours / max(mem_orjson, 1))
        worst = [max(w, r) for w, r in zip(worst, ratios)]
        print(f"    {label:12s} {size / 1e3:6.0f} KB: chunk_json {t['ours'] * 1e3:7.2f} ms, json.load "
              f"{t['json'] * 1e3:7.2f}, orjson.loads {t['orjson'] * 1e3:7.2f} (x{ratios[0]:.2f}, x{ratios[1]:.2f}); "
              f"peak {mem_ours / 1e6:.1f} MB, orjson {mem_orjson / 1e6:.1f} MB (x{ratios[2]:.2f})")
        common.record("json", f"chunk_json time / json.load's, {label} ({size / 1e3:.0f} KB)", ratios[0], target="<= 1.0")
        common.record("json", f"chunk_json time / orjson.loads', {label} ({size / 1e3:.0f} KB)", ratios[1], target="<= 1.5")
        common.record("json", f"chunk_json peak memory / orjson.loads', {label} ({size / 1e3:.0f} KB)", ratios[2],
                      target="<= 1.0")
    print(f"    worst of {len(docs)}: x{worst[0]:.2f} json.load, x{worst[1]:.2f} orjson.loads, "
          f"x{worst[2]:.2f} orjson's peak memory")


# Record-dense JSON: many records of a few dozen bytes, each its own chunk, where a call costs
# per record rather than per byte. A chart library's datasets (Debian's python3-vega-datasets)
# and 10,000 records of two short strings and their edit distance, the shape of a test suite's
# table of examples, written here with a fixed seed.
VEGA_DATASETS = ["iris.json", "wheat.json", "burtin.json", "anscombe.json", "barley.json", "cars.json",
                 "crimea.json", "driving.json", "ohlc.json"]


def edit_distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def make_edit_examples(count=10_000, seed=3):
    rng = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyz_"
    out = []
    for _ in range(count):
        a = "".join(rng.choice(letters) for _ in range(rng.randint(0, 26)))
        b = "".join(rng.choice(letters) for _ in range(rng.randint(0, 26)))
        out.append([a, b, edit_distance(a, b)])
    return json.dumps(out).encode()


def record_dense_documents():
    """(label, path) of the record-dense documents: the generated examples, and the datasets when
    their package could be fetched into the bench cache."""
    import real_corpus

    out = [("edit examples", ensure("edit_examples_10k.json", make_edit_examples))]
    try:
        root = real_corpus.unpacked_package("python3-vega-datasets")
        data = os.path.join(root, "usr/lib/python3/dist-packages/vega_datasets/_data")
        out += [(name[:-5], os.path.join(data, name)) for name in VEGA_DATASETS if os.path.exists(os.path.join(data, name))]
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"  chart datasets: not fetched ({e})")
    return out


def record_dense_figures():
    """chunk_json beside orjson.loads and json.load on record-dense documents: the time a call
    spends beyond orjson's per chunk (the dicts it makes are work orjson does not do), and the
    ratio to json.load where chunks average 300 bytes and more. Best CPU time, interleaved."""
    import py_brevora as p

    orjson = common.peer("orjson")
    if orjson is None:
        return

    def orjson_load(path):
        with open(path, "rb") as f:
            return orjson.loads(f.read())

    print("  record-dense documents: chunk_json beside orjson.loads and json.load (CPU, best call)")
    worst_extra = 0.0
    for label, path in record_dense_documents():
        size = os.path.getsize(path)
        n = max(1, len(p.chunk_json(path)["chunks"]))
        calls = max(5, min(300, int(2e6 / size)))
        r_orjson, t = common.small_file_ratio(lambda: p.chunk_json(path), lambda: orjson_load(path), calls)
        r_json, _ = common.small_file_ratio(lambda: p.chunk_json(path), lambda: load(path), calls)
        extra_us = (t - t * r_orjson) / n * 1e6
        worst_extra = max(worst_extra, extra_us)
        print(f"    {label:14s} {size / 1e3:6.1f} KB, {n:6d} chunks of {size / n:4.0f} B: chunk_json {t * 1e6:7.0f} us,"
              f" x{1 / r_orjson:.2f} orjson.loads (+{extra_us:.2f} us per chunk), x{1 / r_json:.2f} json.load")
        if size / n >= 300:
            common.record("json", f"chunk_json time / json.load's, {label} ({size / n:.0f} B per chunk)", 1 / r_json,
                          target="<= 1.0")
    print(f"    worst: chunk_json +{worst_extra:.2f} us per chunk over orjson.loads")
    common.record("json", "chunk_json time beyond orjson.loads' per chunk, worst record-dense document", worst_extra,
                  target="<= 1.0", unit="us")


def growth(recs_small):
    """chunk_json's CPU per input byte on records of 29 MB over 10 KB: a call on a large input pays
    for every page it touches anew, which a small one finds in the allocator's free lists."""
    import py_brevora as p

    small = ensure("records_10kb.json", lambda: make_records(10_000, False))
    large = ensure("records_29mb.json", lambda: make_records(29_000_000, False))
    ratio, ns_small, ns_large = common.per_byte_growth(p.chunk_json, small, large)
    print(f"  chunk_json CPU per byte: {ns_small:.2f} ns at 10 KB, {ns_large:.2f} ns at 29 MB (x{ratio:.2f}, "
          f"+{ns_large - ns_small:.2f} ns per byte)")
    common.record("json", "chunk_json CPU per byte, 29 MB / 10 KB records", ratio, target="<= 1.3")
    common.peer_growth("json", "json.load", load, small, large)
    common.peer_growth("json", "json.load + flatten", load_and_flatten, small, large)


def gc_off(fn):
    def run():
        gc.disable()
        try:
            fn()
        finally:
            gc.enable()

    return run


def report(label, path, lines):
    import py_brevora as p

    with open(path, "rb") as f:
        data = f.read()
    mb = len(data) / 1e6
    name = "x.jsonl" if lines else "x.json"
    t_md = best_of(lambda: p.json_to_markdown(path))
    t_chunk = best_of(lambda: p.chunk_json(path))
    loads_one = (lambda: [json.loads(l) for l in data.splitlines() if l.strip()]) if lines else (lambda: json.loads(data))
    t_loads = min(best_of(loads_one), best_of(gc_off(loads_one)))
    print(f"[json {label}] {mb:.1f} MB")
    print(f"  json_to_markdown {mb / t_md:8.1f} MB/s")
    print(f"  chunk_json       {mb / t_chunk:8.1f} MB/s")
    print(f"  json.loads       {mb / t_loads:8.1f} MB/s (faster of GC on/off)")
    try:
        import orjson

        o_one = (lambda: [orjson.loads(l) for l in data.splitlines() if l.strip()]) if lines else (lambda: orjson.loads(data))
        t_orjson = min(best_of(o_one), best_of(gc_off(o_one)))
        render = lambda: python_renderer(data, lines)  # noqa: E731
        t_render = min(best_of(render, repeat=1), best_of(gc_off(render), repeat=1))
        assert python_renderer(data, lines) == p.get_markdown_from_bytes(data, name), "renderers disagree"
        print(f"  orjson.loads     {mb / t_orjson:8.1f} MB/s")
        print(f"  orjson+renderer  {mb / t_render:8.1f} MB/s")
        print(f"  json_to_markdown / orjson+renderer: {t_render / t_md:.1f}x; / faster loads: "
              f"{min(t_loads, t_orjson) / t_md:.2f}x; chunk_json / orjson+renderer: {t_render / t_chunk:.1f}x")
        common.record("json", f"{label}: json_to_markdown speed / orjson + renderer's", t_render / t_md)
        common.record("json", f"{label}: json_to_markdown speed / faster loads'", min(t_loads, t_orjson) / t_md)
        common.record("json", f"{label}: chunk_json speed / orjson + renderer's", t_render / t_chunk)
    except ImportError:
        print("  orjson not installed: peer figures skipped")
    return t_md, mb


def main(mb=50.0):
    import py_brevora as p

    size = int(mb * 1e6)
    recs = ensure(f"records_{mb:g}mb.json", lambda: make_records(size, False))
    recs_small = ensure(f"records_{mb / 10:g}mb.json", lambda: make_records(size // 10, False))
    lines = ensure(f"records_{mb:g}mb.jsonl", lambda: make_records(size, True))
    env = ensure(f"envelope_{mb:g}mb.json", lambda: make_envelope(size))
    obj = ensure("object_100k.json", lambda: make_object(100_000))
    obj_big = ensure("object_1m.json", lambda: make_object(1_000_000))

    t_big, mb_big = report("records", recs, False)
    report("lines", lines, True)
    report("envelope, 8 deep", env, False)
    report("object of 100,000 keys", obj, False)
    small_files()
    real_documents_figures()
    record_dense_figures()

    growth(recs_small)

    t_small = best_of(lambda: p.json_to_markdown(recs_small), repeat=5)
    mb_small = os.path.getsize(recs_small) / 1e6
    print(f"  per-MB time, large / 10x smaller input: {(t_big / mb_big) / (t_small / mb_small):.2f}")
    common.record("json", "json_to_markdown per-MB time, large / 10x smaller input", (t_big / mb_big) / (t_small / mb_small))
    t100k = best_of(lambda: p.json_to_markdown(obj), repeat=5)
    t1m = best_of(lambda: p.json_to_markdown(obj_big), repeat=3)
    print(f"  time per key, 1,000,000 / 100,000 keys: {(t1m / 1e6) / (t100k / 1e5):.2f}")
    common.record("json", "json_to_markdown time per key, 1,000,000 / 100,000 keys", (t1m / 1e6) / (t100k / 1e5))
    for fn in ("json_to_markdown", "chunk_json"):
        rss = peak_rss_ratio(recs, f'py_brevora.{fn}(sys.argv[1])')
        print(f"  peak RSS / input size, {fn}: {rss:.2f}")
        common.record("json", f"{fn} peak RSS / input size", rss)

    subprocess.run(["bash", os.path.join(HERE, "json_parse_bench.sh"), recs, env, obj], check=False)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=50)
    main(ap.parse_args().mb)
