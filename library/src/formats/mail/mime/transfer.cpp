// Content transfer decodings. Both are lenient: mail in the wild breaks lines anywhere, pads early
// and leaves stray "=" signs, and a reader should keep what it can.
#include <array>
#include <cstdint>

#include "formats/mail/mime/internal.h"
#include "runtime/huge_pages.h"
#include "text/text_ops.h"

namespace brevora::mail::mime {

namespace {

constexpr uint8_t SKIP = 0xFF;
constexpr uint8_t PAD = 0xFE;

constexpr std::array<uint8_t, 256> make_table() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = SKIP;
    const char* alpha = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(alpha[i])] = i;
    t['='] = PAD;
    return t;
}
constexpr std::array<uint8_t, 256> TABLE = make_table();

}  // namespace

std::string decode_base64(std::string_view text) {
    // A large body's room as huge_pages.h gives it, so that freeing it moves no allocator threshold.
    std::string out;
    runtime::reserve_huge(out, text.size() / 4 * 3 + 3);
    out.resize(text.size() / 4 * 3 + 3);
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* e = p + text.size();
    uint32_t acc = 0;
    int n = 0;
    while (p < e) {
        // Fast path: four alphabet characters at a quantum boundary.
        if (n == 0 && e - p >= 4) {
            uint8_t a = TABLE[p[0]], b = TABLE[p[1]], c = TABLE[p[2]], d = TABLE[p[3]];
            if ((a | b | c | d) < 64) {
                uint32_t v = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
                o[0] = static_cast<char>(v >> 16);
                o[1] = static_cast<char>(v >> 8);
                o[2] = static_cast<char>(v);
                o += 3;
                p += 4;
                continue;
            }
        }
        uint8_t v = TABLE[*p++];
        if (v == SKIP) continue;
        if (v == PAD) {
            // Padding ends the quantum: its whole bytes are kept and decoding goes on after it,
            // so base64 pieces glued together still decode.
            if (n >= 2) {
                *o++ = static_cast<char>(acc >> (n == 2 ? 4 : 10));
                if (n == 3) *o++ = static_cast<char>(acc >> 2);
            }
            acc = 0;
            n = 0;
            continue;
        }
        acc = (acc << 6) | v;
        if (++n == 4) {
            o[0] = static_cast<char>(acc >> 16);
            o[1] = static_cast<char>(acc >> 8);
            o[2] = static_cast<char>(acc);
            o += 3;
            acc = 0;
            n = 0;
        }
    }
    // A last partial quantum gives its whole bytes.
    if (n >= 2) {
        *o++ = static_cast<char>(acc >> (n == 2 ? 4 : 10));
        if (n == 3) *o++ = static_cast<char>(acc >> 2);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

bool is_base64_text(std::string_view text) {
    for (unsigned char c : text)
        if (TABLE[c] == SKIP && c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

std::string decode_quoted_printable(std::string_view text) {
    std::string out;
    runtime::reserve_huge(out, text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t eq = text::append_until(out, text, i, "=");
        if (eq == std::string_view::npos) break;
        i = eq + 1;
        if (i + 1 < text.size() && ascii_hex_value(text[i]) >= 0 && ascii_hex_value(text[i + 1]) >= 0) {
            out.push_back(static_cast<char>(ascii_hex_value(text[i]) * 16 + ascii_hex_value(text[i + 1])));
            i += 2;
            continue;
        }
        // Soft line break: "=", optional blanks, then the line end or the end of the body (the
        // line break before a delimiter belongs to the delimiter, so a last line loses it).
        size_t j = i;
        while (j < text.size() && mail::mime::detail::is_blank(text[j])) ++j;
        if (j == text.size()) {
            i = j;
            continue;
        }
        if (text[j] == '\n') {
            i = j + 1;
            continue;
        }
        if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') {
            i = j + 2;
            continue;
        }
        out.push_back('=');
    }
    return out;
}

TransferEncoding parse_transfer_encoding(std::string_view value) {
    std::string_view v = mail::mime::detail::trim(value);
    if (mail::mime::detail::iequals(v, "quoted-printable")) return TransferEncoding::QuotedPrintable;
    if (mail::mime::detail::iequals(v, "base64")) return TransferEncoding::Base64;
    return TransferEncoding::None;
}

}  // namespace brevora::mail::mime
