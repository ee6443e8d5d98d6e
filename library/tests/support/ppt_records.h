// Test-only PowerPoint record writer: records, containers, text atoms, and whole decks with a
// persist directory, a UserEditAtom chain and a Current User stream, so tests can build the
// record stream of any deck shape and then break one field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brevora::testing::ppt {

std::string u16le(uint16_t v);
std::string u32le(uint32_t v);
// A record; `declared_len` replaces the body's length in the header when given.
std::string rec(uint16_t type, const std::string& body, uint16_t instance = 0, uint16_t version = 0);
std::string rec_len(uint16_t type, const std::string& body, uint32_t declared_len);
std::string container(uint16_t type, const std::string& children, uint16_t instance = 0);
std::string text_header(uint32_t text_type);
// TextCharsAtom of UTF-8 text (re-encoded as UTF-16LE), and TextBytesAtom of raw bytes.
std::string chars_atom(const std::string& utf8);
std::string bytes_atom(const std::string& raw);
std::string slide_persist(uint32_t persist_id);
std::string persist_directory(uint32_t first, const std::vector<uint32_t>& offsets);
std::string user_edit(uint32_t offset_last_edit, uint32_t offset_persist_dir, uint32_t doc_persist_id,
                      bool with_crypt_ref = false, uint32_t crypt_ref = 0);
std::string current_user(uint32_t offset_to_current_edit, uint32_t token = 0xE391C05F);

// Appends a record to a stream; returns its offset.
uint32_t append(std::string& stream, const std::string& record);
// Appends a persist directory (ids first.. at `offsets`) and a UserEditAtom linking to
// `last_edit`; returns the Current User stream naming that edit.
std::string commit(std::string& stream, uint32_t first, const std::vector<uint32_t>& offsets, uint32_t last_edit = 0,
                   uint32_t doc_persist_id = 1);

struct SlideSpec {
    std::vector<std::pair<int, std::string>> list_runs;  // (text type, text); type -1: no header
    std::vector<std::string> drawing;                    // text box strings in the Slide record
};

struct Deck {
    std::string stream;
    std::string current_user;
    std::vector<size_t> slide_offsets;
    size_t document_offset = 0;
    size_t edit_offset = 0;
};

// Document (slide list of instance 0 when any slide has list runs or `always_list`), one Slide
// record per slide, a persist directory (id 1 the Document, 2.. the slides), one UserEditAtom and
// its Current User.
Deck build_deck(const std::vector<SlideSpec>& slides, bool always_list = true);

}  // namespace brevora::testing::ppt
