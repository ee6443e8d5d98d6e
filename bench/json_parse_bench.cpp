// The JSON reader alone against RapidJSON's full-precision DOM parse and simdjson's DOM parser,
// over the files named on the command line. Bench-only: built by json_parse_bench.sh when the two
// libraries' headers are installed.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <simdjson.h>

#include "codecs/json_reader/json_reader.h"

namespace {

template <typename F>
double best_seconds(F&& f, int repeat = 5) {
    // The result is the shortest of the runs, which drops runs slowed by other load; the huge
    // start value makes the first run the best so far.
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const double mb = static_cast<double>(text.size()) / 1e6;
        bool ok = true;
        // The parse stands left of && ok, so it still runs in each timed repetition after an
        // earlier refusal; the other way round, a refused file would be timed as doing nothing.
        double ours = best_seconds([&] { ok = brevora::json_reader::parse(text).ok() && ok; });
        double rapid = best_seconds([&] {
            rapidjson::Document d;
            d.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
            ok = !d.HasParseError() && ok;
        });
        // The parser and the padded copy are built outside the timed lambda, so simdjson's figure
        // leaves out that copy and reuses one parser over all runs, while RapidJSON builds a new
        // Document in each.
        simdjson::dom::parser parser;
        simdjson::padded_string padded(text);
        double simd = best_seconds([&] {
            simdjson::dom::element e;
            ok = parser.parse(padded).get(e) == simdjson::SUCCESS && ok;
        });
        std::printf("%s (%.1f MB)%s\n", argv[i], mb, ok ? "" : "  [a parser refused it]");
        std::printf("  ours      %8.1f MB/s\n", mb / ours);
        // Times are divided the other way round to give a speed ratio: 0.5 s for ours and 1.0 s
        // for RapidJSON prints 2.00.
        std::printf("  RapidJSON %8.1f MB/s  (ours / RapidJSON = %.2f)\n", mb / rapid, rapid / ours);
        std::printf("  simdjson  %8.1f MB/s  (ours / simdjson = %.2f)\n", mb / simd, simd / ours);
    }
    return 0;
}
