// The OpenDocument package: content.xml, meta.xml and the pictures of an .odt or .odp held in
// memory, with the checks that refuse a package the reader cannot use.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/chunk.h"
#include "base/output_budget.h"
#include "codecs/zip_archive.h"

namespace brevora::odf::container {

struct OdfContainer {
    std::string content;                             // content.xml, invalid UTF-8 replaced
    ImageList images;                                // accepted pictures, archive order, names unique
    std::optional<std::string> meta;                 // meta.xml read the same way, when readable
    std::map<std::string, std::string> picture_names;  // picture file name -> picture name
    std::map<std::string, std::string> formulas;       // formula object's folder -> formula on one line
};

// Opens the package and reads what the loader needs. A failure is one of the messages
// "Not a valid ODF (zip) file: {}", "ODF file is encrypted (password-protected); cannot extract",
// "ODF file has no content.xml", "ODF mimetype mismatch: {}", or the decompression budget's
// "decompression budget of {} bytes exceeded" (one budget per call, sized from the package), or
// the output budget's "Output would exceed the budget of {} bytes" when content.xml inflates past
// `output`, the call's budget of the package as stored. Without one, the budget of `bytes`' size.
Expected<OdfContainer, std::string> load(ByteView bytes, bool expect_presentation, const OutputBudget& output);
Expected<OdfContainer, std::string> load(ByteView bytes, bool expect_presentation);

// The text between the first `open` and the first `close` after it, references decoded and
// trimmed; nothing when either is missing or the text is blank.
std::optional<std::string> extract_between(std::string_view text, std::string_view open, std::string_view close);

}  // namespace brevora::odf::container
