// Word packages from arbitrary bytes: the default mode plain and with pictures and both Markdown
// renderings never crash, fail only as Parse errors, and give valid UTF-8 that survives a JSON dump.
// Inputs that are no ZIP archive also go to the main-part walker as a document part, so mutations
// reach the XML rules without first having to mend a ZIP checksum.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/docx/docx.h"
#include "formats/docx/walker/walker.h"
#include "codecs/encoding/encoding.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "docx_bytes fuzz: %s\n", what);
    std::abort();
}

void check_error(const brevora::ChunkError& e) {
    if (e.kind != brevora::ChunkError::Kind::Parse) fail("a failure that is not a Parse error");
    if (!brevora::encoding::is_valid_utf8(e.message)) fail("error message is not valid UTF-8");
}

void check_chunks(const brevora::ChunkList& chunks) {
    for (const auto& c : chunks) {
        if (!brevora::encoding::is_valid_utf8(c.content)) fail("chunk content is not valid UTF-8");
        (void)c.metadata.dump();  // throws on invalid UTF-8
    }
}

// Hands the input out in uneven pieces, so tokens cross refills.
class PieceSource final : public brevora::xml::Source {
public:
    explicit PieceSource(std::string_view in) : in_(in) {}
    brevora::Expected<size_t, std::string> read(char* out, size_t size) override {
        size_t n = std::min({size, in_.size() - pos_, size_t{1} + (pos_ * 7) % 61});
        std::memcpy(out, in_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string_view in_;
    size_t pos_ = 0;
};

void walk_part(std::string_view in) {
    PieceSource src(in);
    auto blocks = brevora::docx::walker::parse_document_xml_blocks_streaming(src);
    if (!blocks.ok()) return;
    for (const auto& b : *blocks) {
        if (!brevora::encoding::is_valid_utf8(b.text)) fail("block text is not valid UTF-8");
        for (const auto& [id, alt] : b.images)
            if (!brevora::encoding::is_valid_utf8(id) || (alt && !brevora::encoding::is_valid_utf8(*alt)))
                fail("picture id or description is not valid UTF-8");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    if (in.substr(0, 2) != "PK") walk_part(in);

    auto plain = docx::FORMAT.bytes.chunk(in, "", brevora::modes::parse("structural", 3, 1, 3, 15));
    if (plain.ok()) check_chunks(*plain);
    else check_error(plain.error());

    auto pictures = docx::FORMAT.bytes.chunk_pictures(in, "", brevora::modes::parse("default", 3, 1, 3, 15));
    if (pictures.ok()) {
        check_chunks(pictures->chunks);
        for (const auto& im : pictures->images)
            if (im.name.size() < 18) fail("picture name too short");
    } else {
        check_error(pictures.error());
    }

    auto md = docx::FORMAT.bytes.markdown(in, "");
    if (md.ok()) {
        if (!encoding::is_valid_utf8(*md)) fail("Markdown is not valid UTF-8");
    } else {
        check_error(md.error());
    }
    auto md_pictures = docx::FORMAT.bytes.markdown_pictures(in, "");
    if (md_pictures.ok() != md.ok()) fail("the two Markdown renderings disagree on failure");
    if (md_pictures.ok() && !encoding::is_valid_utf8(md_pictures->markdown)) fail("Markdown is not valid UTF-8");
    return 0;
}
