// Runs the main-part walker over a document body written inline in a test.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/docx/stream_walker.h"

namespace brevora::testing {

// A pull source handing out a string a few bytes at a time, so tokens cross refills.
class StringSource final : public xml::Source {
public:
    explicit StringSource(std::string text, size_t step = 7) : text_(std::move(text)), step_(step) {}
    Expected<size_t, std::string> read(char* out, size_t size) override {
        size_t n = std::min({size, step_, text_.size() - pos_});
        std::memcpy(out, text_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string text_;
    size_t step_;
    size_t pos_ = 0;
};

inline std::string wrap_body(std::string_view body) {
    return std::string(
               "<?xml version=\"1.0\"?><w:document xmlns:w=\"w\" xmlns:r=\"r\" xmlns:wp=\"wp\" xmlns:a=\"a\" "
               "xmlns:mc=\"mc\" xmlns:wps=\"wps\"><w:body>") +
           std::string(body) + "</w:body></w:document>";
}

inline Result<docx::BlockList> walk(std::string_view body) {
    StringSource src(wrap_body(body));
    return docx::parse_document_xml_blocks_streaming(src);
}

}  // namespace brevora::testing
