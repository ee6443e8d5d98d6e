// The picture decoder over one image stream built from the input: the first line is the stream
// dictionary's entries (filters, predictors, colour space, mask, size), the second the body of
// object 4 (a soft mask, a palette stream or a colour space it may refer to), the rest the data.
// A picture file or a failure text, never a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/pdf/page/document.h"
#include "formats/pdf/page/images.h"

namespace {

std::string line(std::string_view& in) {
    size_t nl = in.find('\n');
    std::string out(in.substr(0, nl));
    in = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
    return out;
}

std::string build(const std::string& dict, const std::string& other, std::string_view data) {
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
            "\nendstream",
        other,
    };
    std::string out = "%PDF-1.4\n";
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    char buf[32];
    for (size_t i = 0; i < 4; ++i) {
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", out.size());
        xref += buf;
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t at = out.size();
    return out + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora::pdf;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string dict = line(in);
    const std::string other = line(in);
    const std::string pdf = build(dict, other, in);
    brevora::pdf::document::OpenResult opened = brevora::pdf::document::open(pdf);
    if (!opened.document) return 0;
    auto picture = images::picture(object_at(opened.document->qpdf, ObjId{3, 0}).value_or(Obj()));
    if (!picture && picture.error().message.empty()) {
        std::fprintf(stderr, "pdf_picture fuzz: a failure without a text\n");
        std::abort();
    }
    return 0;
}
