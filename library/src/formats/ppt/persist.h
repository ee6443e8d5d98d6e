// PowerPoint edit history: from the Current User stream through the chain of UserEditAtoms and
// their persist directories to the current Document record and its slides in slide-list order.
//
// Resolution is best effort: any break in the chain (a header of the wrong type, a field past the
// stream) makes it absent, and the text reader then scans the whole stream instead. The chain is
// bounded at `limits::PPT_MAX_EDITS` edits, stops at an edit met before, and walks each persist
// directory offset once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "formats/ppt/records.h"

namespace brevora::ppt {

struct PersistResolution {
    // One stream offset per SlidePersistAtom of the slide list that resolves to a Slide record,
    // in slide-list order; a Slide named again by a later atom appears again.
    std::vector<size_t> slide_offsets;
    // (body_start, body_end) of the current Document record.
    std::pair<size_t, size_t> document_body;
    // Stream offsets of the SlidePersistAtom headers that resolved to a Slide: in the slide list
    // only these open a slide, so the slide list and `slide_offsets` number slides alike.
    std::unordered_set<size_t> slide_atoms;
    // Per entry of `slide_offsets`: the stream offset of the slide's Notes record, when its
    // SlideAtom names a notes page that the notes list and the persist map lead to.
    std::vector<std::optional<size_t>> notes_offsets;
};

namespace persist {

// The header at `offset` (end = stream length) when it parses and has the expected type.
std::optional<RecordHeader> header_at(std::string_view stream, size_t offset, uint16_t expected_type);

// The first SlideListWithText of `instance` (0: slides, 2: notes pages) in [start, end), searched
// depth first; absent past depth 32.
std::optional<RecordHeader> find_in(std::string_view stream, size_t start, size_t end, size_t depth,
                                    uint16_t instance = 0);

// The resolution of the current edit, or absent (no Current User bytes, an unexpected Current
// User, a broken chain, a Document reference that names no Document, or a Document without a slide
// list of instance 0, which is read like an unresolved deck).
std::optional<PersistResolution> resolve(std::string_view stream, std::optional<std::string_view> current_user);

// True when the Current User carries the encrypted-document token and the current edit's
// encryptSessionPersistIdRef names, through that edit's own persist directory, a
// CryptSession10Container.
bool is_encrypted(std::string_view stream, std::optional<std::string_view> current_user);

}  // namespace persist

}  // namespace brevora::ppt
