// The pictures a workbook's sheets show, found on the raw ZIP package beside the workbook reader:
// OOXML packages (xlsx, xlsm, xltx, xltm and the container of xlsb) through sheet -> drawing ->
// media relationships, OpenDocument spreadsheets through the frames of content.xml.
//
// The collectors never fail: a package that is not a ZIP archive, a missing or broken part, an
// unreadable or unsupported picture only mean fewer pictures. Each placement gives one
// `SheetImageInfo`; each distinct picture enters the caller's list once, under its content name.
//
//   ImageList images;
//   auto placed = images::collect_all_sheet_images(bytes, workbook_sheet_names, images);
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"

namespace brevora::spreadsheet::images {

// One picture placement on one sheet.
struct SheetImageInfo {
    std::string sheet_name;               // as in the sheet-name list given to the collector
    std::string image_name;               // content-derived file name
    std::optional<std::string> alt_text;
    size_t sheet_index = 0;               // position in that list
};

// Placements of an OOXML package, sheets in list order, drawings in relationship order, pictures
// in the order their elements close. `images` receives each new picture once.
std::vector<SheetImageInfo> collect_all_sheet_images(ByteView bytes, const std::vector<std::string>& sheet_names,
                                                     ImageList& images);

// Placements of an OpenDocument spreadsheet, in the order of the draw:image elements.
std::vector<SheetImageInfo> collect_all_ods_images(ByteView bytes, const std::vector<std::string>& sheet_names,
                                                   ImageList& images);

// Drawing part names of a sheet relationships part, targets resolved against `base_dir` (the
// sheet part's folder); empty when the part is not well-formed.
std::vector<std::string> drawing_targets_from_rels(ByteView rels, std::string_view base_dir = "xl/worksheets");

// A relationship target's part name seen from `base_dir`.
std::string resolve_relative_path(std::string_view base_dir, std::string_view target);

// The content name of a picture read from package entry `path`; none for an extension other than
// png, jpg, jpeg, gif or webp.
std::optional<std::string> image_hash_name(ByteView bytes, std::string_view path);

// The picture chunks of placements: content the picture's name, content type "image", metadata
// sheet_name, sheet_index, image_name, alt_text (null without one).
ChunkList picture_chunks(const std::vector<SheetImageInfo>& placed);

}  // namespace brevora::spreadsheet::images
