/*
 * Follows a deck's chain of edits from the newest to the oldest and merges their persist
 * directories into one map from persist id to stream offset. The ids named by the newest edit and
 * by the slide list are then looked up in that map, and a target counts only if the record there
 * has the expected type. Because the walk starts at the newest edit and the map keeps the first
 * offset of an id, the latest saved place of a record wins. The encryption test uses the same
 * readers on the current edit alone.
 */
#include "formats/ppt/persist.h"

#include <unordered_map>

#include "base/core_limits.h"

namespace brevora::ppt::persist {

namespace {

// The token decides which function goes on: `resolve` accepts only the plain one and
// `is_encrypted` only the encrypted one, so an encrypted deck has no resolution.
constexpr uint32_t TOKEN_PLAIN = 0xE391C05F;
constexpr uint32_t TOKEN_ENCRYPTED = 0xF3D1C4DF;

using PersistMap = std::unordered_map<uint32_t, uint32_t>;

// Token and offsetToCurrentEdit of the Current User stream, when both lie inside it.
std::optional<std::pair<uint32_t, uint32_t>> current_user_fields(std::string_view cu) {
    auto h = records::parse_header(cu, 0, cu.size());
    if (!h || h->record_type != rt::CURRENT_USER_ATOM) return std::nullopt;
    auto token = records::read_u32(cu, h->body_start + 4);
    auto offset = records::read_u32(cu, h->body_start + 8);
    if (!token || !offset) return std::nullopt;
    return std::pair{*token, *offset};
}

// Adds the entries of the PersistDirectoryAtom at `offset` to `map`, an id keeping the offset
// recorded first. False when no such record is there.
bool read_directory(std::string_view stream, size_t offset, PersistMap& map) {
    auto dir = header_at(stream, offset, rt::PERSIST_DIRECTORY_ATOM);
    if (!dir) return false;
    // The body is a series of runs: a word that packs the first id and a count, then that many
    // offsets.
    size_t pos = dir->body_start;
    while (pos < dir->body_end && dir->body_end - pos >= 4) {
        const uint32_t word = *records::read_u32(stream, pos);
        pos += 4;
        // The low 20 bits are the first id and the high 12 bits the count: 0x00300005 is followed
        // by the offsets of ids 5, 6 and 7.
        const uint32_t first = word & 0xFFFFF;
        const uint32_t count = word >> 20;
        // A count that promises more offsets than the body holds stops at the body's end, and the
        // entries read up to there stay in the map.
        for (uint32_t k = 0; k < count && pos < dir->body_end && dir->body_end - pos >= 4; ++k, pos += 4)
            map.try_emplace(first + k, *records::read_u32(stream, pos));
    }
    return true;
}

// The slide list of notes pages.
constexpr uint16_t NOTES_LIST = 2;

// Notes record offset by notes id (the slideId of each SlidePersistAtom of the notes list).
std::unordered_map<uint32_t, size_t> notes_by_id(std::string_view stream, const RecordHeader& doc,
                                                 const PersistMap& map) {
    std::unordered_map<uint32_t, size_t> out;
    auto list = find_in(stream, doc.body_start, doc.body_end, 0, NOTES_LIST);
    if (!list) return out;
    records::for_each(stream, list->body_start, list->body_end, [&](const RecordHeader& child) {
        // The notes id is the word at byte 12, so the atom needs a body of 16 bytes.
        if (child.record_type != rt::SLIDE_PERSIST_ATOM || child.body_end - child.body_start < 16) return;
        auto target = map.find(*records::read_u32(stream, child.body_start));
        // Only a reference that leads to a Notes record is kept, and of two atoms with the same
        // notes id the first one counts.
        if (target != map.end() && header_at(stream, target->second, rt::NOTES))
            out.try_emplace(*records::read_u32(stream, child.body_start + 12), target->second);
    });
    return out;
}

// The notes id a Slide names in its SlideAtom, the Slide's first record (notesIdRef, the fifth
// word); absent when 0. Only that record is read: a Slide named by many entries costs each one
// header.
std::optional<uint32_t> notes_id_of(std::string_view stream, size_t slide_offset) {
    auto slide = header_at(stream, slide_offset, rt::SLIDE);
    if (!slide) return std::nullopt;
    auto atom = records::parse_header(stream, slide->body_start, slide->body_end);
    if (!atom || atom->record_type != rt::SLIDE_ATOM || atom->body_end - atom->body_start < 20) return std::nullopt;
    const uint32_t id = *records::read_u32(stream, atom->body_start + 16);
    if (id == 0) return std::nullopt;
    return id;
}

}  // namespace

std::optional<RecordHeader> header_at(std::string_view stream, size_t offset, uint16_t expected_type) {
    auto h = records::parse_header(stream, offset, stream.size());
    if (!h || h->record_type != expected_type) return std::nullopt;
    return h;
}

std::optional<RecordHeader> find_in(std::string_view stream, size_t start, size_t end, size_t depth,
                                    uint16_t instance) {
    // Past the cap a branch counts as holding no list, and the search goes on with the siblings of
    // its ancestors.
    if (depth > records::MAX_DEPTH) return std::nullopt;
    std::optional<RecordHeader> found;
    size_t pos = start;
    while (!found) {
        auto h = records::parse_header(stream, pos, end);
        if (!h) break;
        if (h->record_type == rt::SLIDE_LIST_WITH_TEXT && h->instance == instance) return h;
        // A container's contents are searched before its next sibling, so a nested list earlier in
        // the stream wins over a later one at this level.
        if (h->is_container()) found = find_in(stream, h->body_start, h->body_end, depth + 1, instance);
        // A record that does not end beyond its own start would be read again forever.
        if (h->body_end <= pos) break;
        pos = h->body_end;
    }
    return found;
}

std::optional<PersistResolution> resolve(std::string_view stream, std::optional<std::string_view> current_user) {
    if (!current_user) return std::nullopt;
    auto fields = current_user_fields(*current_user);
    // Offset 0 stands for no edit at all, just as a last_edit of 0 ends the chain below.
    if (!fields || fields->first != TOKEN_PLAIN || fields->second == 0) return std::nullopt;

    PersistMap map;
    std::unordered_set<size_t> visited, directories;
    std::optional<uint32_t> doc_ref;
    size_t edit = fields->second;
    for (size_t count = 1;; ++count) {
        // An edit met before ends the walk without failing it: what the chain gave so far is used.
        if (!visited.insert(edit).second) break;
        auto h = header_at(stream, edit, rt::USER_EDIT_ATOM);
        // The newest edit must also hold the Document reference, the word at byte 16, hence 20
        // bytes. Older edits are read only up to the directory offset at byte 12, hence 16.
        const size_t need = doc_ref ? 16 : 20;
        // The start is compared with the stream's size first, because the unsigned subtraction
        // after it would otherwise wrap.
        if (!h || h->body_start > stream.size() || stream.size() - h->body_start < need) return std::nullopt;
        const uint32_t last_edit = *records::read_u32(stream, h->body_start + 8);
        const uint32_t directory = *records::read_u32(stream, h->body_start + 12);
        if (!doc_ref) doc_ref = *records::read_u32(stream, h->body_start + 16);
        // Many edits may share one directory; its entries are already in the map.
        if (directories.insert(directory).second) {
            if (!read_directory(stream, directory, map)) return std::nullopt;
        } else if (!header_at(stream, directory, rt::PERSIST_DIRECTORY_ATOM)) {
            return std::nullopt;
        }
        // Reaching the cap is no failure either; older edits are left unread and their entries do
        // not enter the map.
        if (count >= limits::PPT_MAX_EDITS || last_edit == 0) break;
        edit = last_edit;
    }

    // The first pass of the loop either set `doc_ref` or returned, so it holds a value here.
    auto doc_offset = map.find(*doc_ref);
    if (doc_offset == map.end()) return std::nullopt;
    auto doc = header_at(stream, doc_offset->second, rt::DOCUMENT);
    if (!doc) return std::nullopt;
    auto list = find_in(stream, doc->body_start, doc->body_end, 0);
    if (!list) return std::nullopt;

    PersistResolution out;
    out.document_body = {doc->body_start, doc->body_end};
    records::for_each(stream, list->body_start, list->body_end, [&](const RecordHeader& child) {
        if (child.record_type != rt::SLIDE_PERSIST_ATOM) return;
        auto ref = records::read_u32(stream, child.body_start);
        if (!ref || *ref == 0) return;
        auto target = map.find(*ref);
        if (target == map.end() || !header_at(stream, target->second, rt::SLIDE)) return;
        // Offset and atom are recorded together, after the same checks. Two atoms naming one Slide
        // give two equal offsets and two different atoms, so both count as slides.
        out.slide_offsets.push_back(target->second);
        // The record header is 8 bytes long, so this is where the atom's header starts.
        out.slide_atoms.insert(child.body_start - 8);
    });
    const auto notes = notes_by_id(stream, *doc, map);
    // Sized to match `slide_offsets` even if no notes are found; slides without notes keep an
    // absent entry.
    out.notes_offsets.resize(out.slide_offsets.size());
    for (size_t k = 0; k < out.slide_offsets.size() && !notes.empty(); ++k) {
        auto id = notes_id_of(stream, out.slide_offsets[k]);
        if (!id) continue;
        if (auto it = notes.find(*id); it != notes.end()) out.notes_offsets[k] = it->second;
    }
    return out;
}

bool is_encrypted(std::string_view stream, std::optional<std::string_view> current_user) {
    if (!current_user) return false;
    auto fields = current_user_fields(*current_user);
    if (!fields || fields->first != TOKEN_ENCRYPTED) return false;
    auto edit = header_at(stream, fields->second, rt::USER_EDIT_ATOM);
    // The session reference is the word at byte 28, so a body under 32 bytes cannot carry one.
    if (!edit || edit->body_end - edit->body_start < 32) return false;
    const uint32_t directory = *records::read_u32(stream, edit->body_start + 12);
    const uint32_t session_ref = *records::read_u32(stream, edit->body_start + 28);
    PersistMap map;
    if (!read_directory(stream, directory, map)) return false;
    auto session = map.find(session_ref);
    return session != map.end() && header_at(stream, session->second, rt::CRYPT_SESSION_10_CONTAINER).has_value();
}

}  // namespace brevora::ppt::persist
