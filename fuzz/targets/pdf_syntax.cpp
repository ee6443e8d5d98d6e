// The PDF syntax readers on arbitrary bytes: the content tokenizer, inline-image cut and
// interpreter, the code map parser, a Type 1 program's encoding scan, a compact font program's
// encoding and charset, and the stream filters.
#include <cstdint>
#include <string_view>

#include "formats/pdf/fonts/cff.h"
#include "formats/pdf/fonts/cmap.h"
#include "formats/pdf/page/content.h"
#include "formats/pdf/syntax/filters.h"
#include "formats/pdf/fonts/font_tables.h"
#include "formats/pdf/syntax/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    using namespace brevora::pdf;
    std::string cut = content::cut_inline_images(in);
    if (content::valid(cut)) content::tokenize(cut, [](std::string_view, std::span<content::Operand>) {});
    // The interpreter over the bytes as page content, with two fonts of each kind at hand.
    static const Obj resources = parse_object(
        "<< /Font << /F1 << /Subtype /Type1 /BaseFont /Helvetica >> "
        "/F2 << /Subtype /Type0 /DescendantFonts [<< /W [0 [500 600] 10 20 700] >>] >> >> >>");
    Extractor ex;
    PageContent page;
    ex.run_page(in, resources, Matrix{}, page);
    (void)cmap::parse(in);
    (void)type1::builtin_encoding(in);
    (void)cff::builtin_encoding(in);
    constexpr uint64_t cap = 1 << 22;  // small, so the fuzzer's memory stays bounded
    for (const char* f : {"FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode"}) {
        filters::Params p;
        p.predictor = size > 0 ? static_cast<int64_t>(static_cast<uint8_t>(in[0]) % 16) : 0;
        p.columns = size > 1 ? static_cast<int64_t>(static_cast<uint8_t>(in[1])) : 1;
        (void)filters::run_chain(std::string(in), {f}, {p}, cap);
    }
    return 0;
}
