// The presentation package layer every presentation reader shares: open the package, read a part,
// list the slide parts in part-number order, name and scan relationship parts, resolve targets,
// and find a slide's speaker notes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk.h"
#include "codecs/opc/part_names.h"
#include "codecs/opc/rels.h"
#include "formats/pptx/path_check.h"
#include "codecs/zip_archive.h"

namespace brevora::pptx {

using opc::part_directory;
using opc::rels_part_name;
using opc::resolve_relative_path;
using opc::decoded_attribute;
using opc::relationship_attribute;
using opc::relationship_pieces;

// An opened package over borrowed bytes, with the call's decompression budget (the larger of
// 1 GiB and limits::PPTX_INFLATE_BUDGET_PER_INPUT_BYTE per package byte).
struct Package {
    std::unique_ptr<zip::DecompressionBudget> budget;  // on the heap: the archive points at it
    zip::Archive archive;
};

struct SlideName {
    uint64_t number = 0;  // the N of ppt/slides/slide<N>.xml
    std::string part;
};
using SlideList = std::vector<SlideName>;

// "PPTX is not a valid zip: {}" (also for a package whose main part is declared another kind of
// document's), or "Encrypted .pptx files are not supported (password protected)" for a
// password-protected deck.
Result<Package> open_pptx(ByteView bytes);

// The part whole, at most limits::PPTX_PART_MAX_BYTES. "Entry '{}' not found in PPTX archive" for
// a missing or unopenable part (encrypted, unknown method); "Failed to read '{}': {}" for damaged
// data, a part over the cap or a spent budget.
Result<std::string> read_zip_entry(Package& pkg, std::string_view name);

// ppt/slides/slide<N>.xml parts, N an unsigned 64-bit decimal with at most one leading "+",
// sorted by N with ties in archive order.
SlideList collect_slide_names(const zip::Archive& archive);




// A part's relationship text: none when the part is missing, unreadable or not UTF-8.
std::optional<std::string> read_rels_text(Package& pkg, std::string_view part);

// The parts that relationship ids name through a slide's relationship text, in id order, without
// repeats: for each id the first entry that `accepts` and whose Id equals it decides, its Target
// (when present) resolved against the slide's directory. A slide name without "/" names none.
std::vector<std::string> resolve_related_parts(std::string_view rels_text, std::string_view slide_part,
                                               const std::vector<std::string>& ids,
                                               bool (*accepts)(std::string_view entry));

// The part name of a slide's notes from its relationship text: the first entry naming a
// notesSlide (not a notesSlideLayout) with a readable Target, decoded and resolved.
std::optional<std::string> notes_part_of(std::string_view rels_text, std::string_view slide_part);

// The speaker notes of a notes part: its shape lines trimmed, empty ones dropped, joined with
// "\n"; none when the part is missing, unreadable, broken or without text.
std::optional<std::string> read_notes_part(Package& pkg, std::string_view notes_part);

// read_rels_text, notes_part_of and read_notes_part in one.
std::optional<std::string> parse_notes_xml(Package& pkg, std::string_view slide_part);

}  // namespace brevora::pptx
