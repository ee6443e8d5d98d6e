// The e-mail byte entry points on arbitrary bytes: the first byte picks a message (".eml") or a
// mailbox (".mbox") and the operation. Never a crash; a mailbox never fails; texts are valid UTF-8
// and trimmed; message keys only name messages that were read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/mail/mail.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "eml_bytes fuzz: %s\n", what);
    std::abort();
}

void check_text(std::string_view s) {
    if (!brevora::encoding::is_valid_utf8(s)) fail("text is not valid UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brevora;
    if (size == 0) return 0;
    // Bit 0 picks the kind, bit 1 the operation, and the remaining six bits, modulo 6, the mode.
    // For example 0x0F is a mailbox, chunked, in "sentence" mode.
    const bool mailbox = (data[0] & 1) != 0;
    // The name is all that tells the calls below which kind of input they get.
    const char* name = mailbox ? "in.MBOX" : "in.eml";
    static const char* const modes[] = {"default", "section", "semantic", "sentence", "page_aware", "sliding_window"};
    const char* mode = modes[(data[0] >> 2) % 6];
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);

    switch ((data[0] >> 1) & 1) {
        case 0: {
            auto md = mail::FORMAT.bytes.markdown_pictures(in, name);
            // A single message may be rejected, which ends the run quietly, but a mailbox must
            // give a result for whatever bytes it holds.
            if (mailbox && !md.ok()) fail("a mailbox failed");
            if (!md.ok()) return 0;
            check_text(md->markdown);
            // Trimming only removes characters from the ends, so an equal size proves there was
            // nothing to remove.
            if (unicode::trim(md->markdown).size() != md->markdown.size()) fail("Markdown is not trimmed");
            for (const auto& img : md->images) check_text(img.name);
            break;
        }
        default: {
            // Loading is a separate step here so that the messages actually read are at hand to
            // compare with the chunks. Once it succeeds, chunking must succeed too, for a single
            // message as well as a mailbox.
            auto load = mail::load_bytes(in, name);
            if (mailbox && !load.ok()) fail("a mailbox failed");
            if (!load.ok()) return 0;
            auto chunks = mail::chunk_mbox(*load, brevora::modes::parse(mode, 3, 1, 3, 15));
            if (!chunks.ok()) fail("chunking failed");
            for (const auto& c : *chunks) {
                check_text(c.content);
                // Chunks without this key are passed over; only those that claim a message are
                // checked.
                if (!c.metadata.contains("message_index")) continue;
                const uint64_t index = c.metadata["message_index"].get<uint64_t>();
                bool known = false;
                // Compares with each message's own message_index rather than its position in the
                // list, so the check does not rely on the numbers being consecutive.
                for (const auto& m : load->messages) known |= m.message_index == index;
                if (!known) fail("message keys of a message that was not read");
            }
            // Starts again from the raw bytes instead of using load, and must succeed because
            // load_bytes accepted the same input.
            auto pics = mail::FORMAT.bytes.chunk_pictures(in, name, brevora::modes::parse(mode, 3, 1, 3, 15));
            if (!pics.ok()) fail("picture chunking failed");
            break;
        }
    }
    return 0;
}
