// The XML reader over arbitrary bytes: the slice and pull sources of 1 and 7 bytes (through
// buffers of 1 and 7 bytes) must give equal event sequences, errors and positions; attributes
// and unescape run over every event they apply to.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/xml_reader.h"
#include "piece_source.h"

namespace {

using namespace brevora;

using testing::PieceSource;

// Every event as kind, name, content, attributes and position, one string each; a text run a
// pull reader gives in two events (its long leading blanks apart) is one.
std::vector<std::string> record(xml::Reader& r) {
    std::vector<std::string> out;
    xml::Event ev;
    std::string text;  // the text run recorded last, when the last event was text
    for (;;) {
        if (!r.next(ev)) {
            out.push_back("E" + r.error()->message + "@" + std::to_string(r.error()->position));
            return out;
        }
        const bool is_text = ev.kind == xml::EventKind::Text;
        if (is_text && !text.empty()) out.pop_back();
        text = is_text ? text + std::string(ev.content) : std::string();
        std::string s(xml::kind_name(ev.kind));
        s += '|';
        s += ev.name;
        s += '|';
        s += is_text ? std::string_view(text) : ev.content;
        s += '|';
        for (const xml::Attribute& a : ev.attributes()) {
            s += a.ok() ? "A" : "B";
            s += std::to_string(a.name.size()) + ":";
            s += a.name;
            s += a.value;
        }
        if (ev.kind == xml::EventKind::Text || ev.kind == xml::EventKind::CData) (void)xml::unescape(ev.content);
        s += "@" + std::to_string(r.position());
        out.push_back(std::move(s));
        if (ev.kind == xml::EventKind::Eof) return out;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    xml::Reader slice(in);
    const std::vector<std::string> want = record(slice);
    for (size_t piece : {size_t{1}, size_t{7}}) {
        PieceSource src(in, piece);
        xml::Reader pull(src, piece);
        if (record(pull) != want) {
            std::fprintf(stderr, "xml_events fuzz: %zu-byte pull source differs from the slice\n", piece);
            std::abort();
        }
    }
    return 0;
}
