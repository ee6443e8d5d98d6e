// An xml::Source that hands out a few bytes per read, so that tokens cross refills. Shared by the
// reader tests and the XML fuzz target.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "codecs/xml_reader.h"

namespace brevora::testing {

class PieceSource final : public xml::Source {
public:
    PieceSource(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
    Expected<size_t, std::string> read(char* out, size_t size) override {
        size_t n = std::min({size, piece_, bytes_.size() - at_});
        std::memcpy(out, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    std::string_view bytes_;
    size_t piece_;
    size_t at_ = 0;
};

}  // namespace brevora::testing
