// The content types part of a package ("[Content_Types].xml") and the package's main part: what
// kind of document a package declares itself to be.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "codecs/zip_archive.h"

namespace brevora::opc {

// The target of the package's first internal "officeDocument" relationship in "_rels/.rels",
// without leading "/"; none when that part is missing, unreadable, larger than
// limits::OPC_PACKAGE_PART_MAX_BYTES or names none.
std::optional<std::string> office_document_part(zip::Archive& archive);

// The content type the package declares for `part` (a part name without its leading "/"): its
// Override, else the Default of its extension, names and extensions compared without regard to
// ASCII case as part names are; lower-cased. None when the package declares neither.
std::optional<std::string> declared_content_type(zip::Archive& archive, std::string_view part);

// True when `part` is declared the main part of another kind of Office document: its content
// type ends in "main+xml" and contains none of `own_kinds` (lower-case, "wordprocessingml").
// A part whose type is not declared is not taken for a foreign one.
bool is_foreign_main_part(zip::Archive& archive, std::string_view part,
                          std::initializer_list<std::string_view> own_kinds);

}  // namespace brevora::opc
