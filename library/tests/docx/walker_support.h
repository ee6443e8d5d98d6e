// Runs the main-part walker over a document body written inline in a test.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/docx/walker/walker.h"
#include "piece_source.h"

namespace brevora::testing {

// A pull source handing out a string it owns a few bytes at a time, so tokens cross refills.
class StringSource final : public xml::Source {
public:
    explicit StringSource(std::string text, size_t step = 7) : text_(std::move(text)), pieces_(text_, step) {}
    Expected<size_t, std::string> read(char* out, size_t size) override { return pieces_.read(out, size); }

private:
    std::string text_;
    PieceSource pieces_;  // over text_, made after it
};

inline std::string wrap_body(std::string_view body) {
    return std::string(
               "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\" xmlns:r=\"r\" xmlns:wp=\"wp\" xmlns:a=\"a\" "
               "xmlns:mc=\"mc\" xmlns:wps=\"wps\"><w:body>") +
           std::string(body) + "</w:body></w:document>";
}

inline Result<docx::BlockList> walk(std::string_view body) {
    StringSource src(wrap_body(body));
    return docx::walker::parse_document_xml_blocks_streaming(src);
}

}  // namespace brevora::testing
