// A link annotation read straight from its bytes, as the object parser would read it but without
// building its objects: a hyperlinked manual holds tens of thousands of links, and parsing each
// into the parser's objects cost far more than the glyphs they cover.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf/syntax/objects.h"

namespace brevora::pdf {

struct LinkInPlace {
    bool link = false;                               // a dictionary whose Subtype, in place, is the name Link
    std::string subtype;                             // that Subtype when a name written in place
    std::optional<std::string> uri;                  // its action's URI string (bytes), both written in place
    std::optional<ObjId> action;                     // its action, when written as a reference
    std::optional<std::array<double, 4>> rect;       // the first four numbers of its Rect, in file order
    // Its flags (F) as the parser reads them, 0 when absent; none unless an integer written in place
    // once. Its field type (FT) when a name written in place once, without escapes.
    std::optional<int64_t> flags;
    std::optional<std::string> field_type;
};

// The annotation dictionary starting `text` (an object's body, after "N G obj" or at its place in an
// object stream). None whenever the parser might read it otherwise: a reference where a value is
// needed, a key written twice, an escape in the URI, a stream, any token out of the ordinary. The
// caller then reads the object through the parser.
std::optional<LinkInPlace> scan_link(std::string_view text);

// The action dictionary starting `text` (an object's body): its URI string's bytes, none inside when
// it has none. None whenever the parser might read it otherwise, as for scan_link.
std::optional<std::optional<std::string>> scan_uri_action(std::string_view text);

// The references of an array written as nothing else ("[12 0 R 13 0 R]"), in order; none for any
// other value, which the caller leaves to the parser.
std::optional<std::vector<ObjId>> scan_references(std::string_view text);

// The one `key` entry of the dictionary starting `text`, written as an array of references alone:
// where it starts (its slash) and ends, its references, and where the dictionary ends. None when
// the key is absent, written twice or otherwise, or the dictionary holds anything the scan cannot
// be sure to read as the parser does.
struct ReferenceEntry {
    size_t from = 0, to = 0, end = 0;
    std::vector<ObjId> refs;
};
std::optional<ReferenceEntry> find_reference_list(std::string_view text, std::string_view key);

// The body of object `num` `gen` written at the start of `text` ("num gen obj" skipped); none
// when the text does not start so.
std::optional<std::string_view> object_body(std::string_view text, uint32_t num, uint16_t gen);

}  // namespace brevora::pdf
