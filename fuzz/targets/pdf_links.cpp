// The in-place readers of link annotations and reference arrays over arbitrary bytes, checked
// against the object parser: whenever the scan reads an annotation that the parser reads as one
// dictionary, both must find the same Subtype, URI (or action of its own) and rectangle (the scan exists only to skip
// building the parser's objects, never to read otherwise). Reference arrays and the Annots entry
// must hold only what they were read from, and an object body must lie inside its text.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "formats/pdf/page/document.h"
#include "formats/pdf/syntax/link_scan.h"
#include "formats/pdf/syntax/objects.h"

namespace {

using namespace brevora::pdf;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pdf_links fuzz: %s\n", what);
    std::abort();
}

std::optional<std::array<float, 4>> as_floats(const std::optional<std::array<double, 4>>& r) {
    if (!r) return std::nullopt;
    return std::array<float, 4>{static_cast<float>((*r)[0]), static_cast<float>((*r)[1]), static_cast<float>((*r)[2]),
                                static_cast<float>((*r)[3])};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto scanned = scan_link(text)) {
        Obj parsed = parse_object(text);
        if (is_dict(parsed)) {
            const bool link = name_of(get_stored(parsed, "Subtype")) == std::optional<std::string>("Link");
            if (link != scanned->link) fail("the scan and the parser disagree on the Subtype");
            auto action = get(parsed, "A");
            const auto uri = action && is_dict(*action) ? string_bytes(get(*action, "URI")) : std::nullopt;
            if (scanned->action) {
                if (reference_at(parsed, "A") != scanned->action) fail("the scan and the parser read another action");
            } else if (uri != scanned->uri) {
                fail("the scan and the parser read another URI");
            }
            if (document::rect(get(parsed, "Rect")) != as_floats(scanned->rect))
                fail("the scan and the parser read another rectangle");
        }
    }
    if (auto uri = scan_uri_action(text)) {
        Obj parsed = parse_object(text);
        if (is_dict(parsed) && string_bytes(get(parsed, "URI")) != *uri)
            fail("the scan and the parser read another action's URI");
    }
    if (auto refs = scan_references(text)) {
        for (const ObjId& id : *refs)
            if (id.num == 0) fail("a reference to object 0");
    }
    if (auto entry = find_reference_list(text, "Annots")) {
        if (!(entry->from < entry->to && entry->to <= entry->end && entry->end <= text.size()))
            fail("the Annots entry lies outside its dictionary");
        if (text.substr(entry->from, 7) != "/Annots") fail("the Annots entry does not start at its key");
    }
    if (auto body = object_body(text, 12, 0)) {
        if (body->data() < text.data() || body->data() + body->size() != text.data() + text.size())
            fail("an object body is not the end of its text");
    }
    return 0;
}
