// Decoding by encoding name and the charset detector.
#include "codecs/encoding/encoding.h"

#include <uchardet/uchardet.h>

#include <new>
#include <memory>

#include "base/ascii.h"
#include "codecs/encoding/encoding_internal.h"

namespace brevora::encoding {

std::string decode(std::string_view data, Encoding enc) {
    if (enc == UTF8) return decode_utf8_lossy(data);
    if (enc == UTF16LE) return decode_utf16(data, false);
    if (enc == UTF16BE) return decode_utf16(data, true);
    std::string out;
    if (append_legacy(out, data, enc.name)) return out;
    // Not a canonical name: read it as a label; an unknown one decodes as windows-1252, the
    // encoding WHATWG falls back to for undeclared bytes.
    if (auto named = for_label(enc.name); named && named->name != enc.name) return decode(data, *named);
    append_legacy(out, data, WINDOWS_1252.name);
    return out;
}

namespace {

// uchardet's names that no WHATWG label covers but that name a WHATWG encoding.
struct DetectorAlias {
    std::string_view detector;
    Encoding encoding;
};
constexpr DetectorAlias DETECTOR_ALIASES[] = {
    {"MAC-CYRILLIC", Encoding{"x-mac-cyrillic"}},
    {"ISO-8859-11", Encoding{"windows-874"}},
    // Korean as Windows writes it, a superset of EUC-KR that WHATWG's EUC-KR decodes.
    {"UHC", Encoding{"EUC-KR"}},
};

struct DetectorDeleter {
    void operator()(uchardet_t d) const { uchardet_delete(d); }
};

}  // namespace

Encoding encoding_for_detector_name(std::string_view name) {
    for (const auto& a : DETECTOR_ALIASES) {
        if (a.detector == name) return a.encoding;
    }
    // Most of uchardet's names are WHATWG labels ("WINDOWS-1252", "ISO-8859-1", "SHIFT_JIS",
    // "GB18030", "EUC-KR", "BIG5", "UTF-16", "ASCII", "TIS-620" ...). The rest (EUC-TW, VISCII,
    // IBM852, IBM855, MAC-CENTRALEUROPE, UTF-32, the 7-bit ISO-2022-CN/KR and HZ that WHATWG maps
    // to "replacement") fall back to windows-1252.
    if (auto e = for_label(name)) return *e;
    return WINDOWS_1252;
}

Encoding detect(std::string_view data) {
    // The detector fails only for want of memory; a guess made without it would be a wrong one.
    std::unique_ptr<struct uchardet, DetectorDeleter> det(uchardet_new());
    if (!det) throw std::bad_alloc();
    if (uchardet_handle_data(det.get(), data.data(), data.size()) != 0) throw std::bad_alloc();
    uchardet_data_end(det.get());
    const char* name = uchardet_get_charset(det.get());
    if (name == nullptr || *name == '\0') return WINDOWS_1252;
    return encoding_for_detector_name(name);
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && ascii_hex_value(s[i + 1]) >= 0 && ascii_hex_value(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(ascii_hex_value(s[i + 1]) * 16 + ascii_hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace brevora::encoding
