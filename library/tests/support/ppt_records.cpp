/*
 * Builds PowerPoint records as byte strings from the inside out: atoms wrap little-endian fields,
 * containers wrap joined records, and build_deck() assembles a whole stream. Links are byte
 * offsets taken from the stream's size just before a record is added, so records come first, then
 * the persist directory listing them, then the user edit naming that directory, and last the
 * Current User record naming the edit. commit() performs those closing steps on a stream the
 * caller has already filled.
 */
#include "ppt_records.h"

namespace brevora::testing::ppt {

// The braces list two characters, so zero bytes are kept: 0x0102 gives 02 01.
std::string u16le(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string u32le(uint32_t v) { return u16le(static_cast<uint16_t>(v & 0xFFFF)) + u16le(static_cast<uint16_t>(v >> 16)); }

// The body is written whole whatever `declared_len` says, which lets a header claim more or less
// than follows.
std::string rec_len(uint16_t type, const std::string& body, uint32_t declared_len) {
    return u16le(0) + u16le(type) + u32le(declared_len) + body;
}

// The instance fills the upper 12 bits and the version the low 4: instance 1 with version 0xF
// gives 0x1F. Higher instance bits are lost in the cast.
std::string rec(uint16_t type, const std::string& body, uint16_t instance, uint16_t version) {
    return u16le(static_cast<uint16_t>((instance << 4) | (version & 0xF))) + u16le(type) +
           u32le(static_cast<uint32_t>(body.size())) + body;
}

// Version 0xF is what marks a record as holding other records.
std::string container(uint16_t type, const std::string& children, uint16_t instance) {
    return rec(type, children, instance, 0xF);
}

std::string text_header(uint32_t text_type) { return rec(0x0F9F, u32le(text_type)); }

// Expects well-formed UTF-8, as sequence lengths come from the lead byte alone. The record length
// counts UTF-16 bytes, so one "é" gives 2.
std::string chars_atom(const std::string& utf8) {
    std::string body;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        // Larger code points take two units: U+10000 becomes 0xD800 and 0xDC00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            body += u16le(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            body += u16le(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            body += u16le(static_cast<uint16_t>(cp));
        }
    }
    return rec(0x0FA0, body);
}

std::string bytes_atom(const std::string& raw) { return rec(0x0FA8, raw); }
std::string slide_persist(uint32_t persist_id) { return rec(0x03F3, u32le(persist_id) + std::string(16, '\0')); }

std::string persist_directory(uint32_t first, const std::vector<uint32_t>& offsets) {
    // The first id sits in the low 20 bits and the count in the 12 above: first 1 with two offsets
    // gives 0x00200001. More than 4095 offsets would not fit.
    std::string body = u32le(first | (static_cast<uint32_t>(offsets.size()) << 20));
    for (uint32_t o : offsets) body += u32le(o);
    return rec(0x1772, body);
}

std::string user_edit(uint32_t offset_last_edit, uint32_t offset_persist_dir, uint32_t doc_persist_id,
                      bool with_crypt_ref, uint32_t crypt_ref) {
    std::string body = u32le(1) + u16le(0) + std::string(1, '\0') + std::string(1, '\x03') + u32le(offset_last_edit) +
                       u32le(offset_persist_dir) + u32le(doc_persist_id) + u32le(100) + u16le(1) + u16le(0);
    // The optional field comes last and lengthens the body from 28 to 32 bytes.
    if (with_crypt_ref) body += u32le(crypt_ref);
    return rec(0x0FF5, body);
}

std::string current_user(uint32_t offset_to_current_edit, uint32_t token) {
    // 0x14 equals the 20 bytes from this field up to the name, and the later 4 is the length of
    // "user"; changing the name means changing that 4.
    std::string body = u32le(0x14) + u32le(token) + u32le(offset_to_current_edit) + u16le(4) + u16le(0x03F4) +
                       std::string(1, '\x03') + std::string(1, '\0') + u16le(0) + "user";
    return rec(0x0FF6, body);
}

uint32_t append(std::string& stream, const std::string& record) {
    const uint32_t at = static_cast<uint32_t>(stream.size());
    stream += record;
    return at;
}

std::string commit(std::string& stream, uint32_t first, const std::vector<uint32_t>& offsets, uint32_t last_edit,
                   uint32_t doc_persist_id) {
    // The directory goes in first because the edit stores its offset. To chain edits, pass the
    // previous edit's offset as `last_edit`; 0 stands for none.
    const uint32_t dir = append(stream, persist_directory(first, offsets));
    return current_user(append(stream, user_edit(last_edit, dir, doc_persist_id)));
}

Deck build_deck(const std::vector<SlideSpec>& slides, bool always_list) {
    Deck d;
    bool any_runs = always_list;
    // One slide with list runs is enough to write the list, which then has an entry for every
    // slide, also those without text.
    for (const auto& s : slides) any_runs = any_runs || !s.list_runs.empty();
    std::string list;
    for (size_t k = 0; k < slides.size(); ++k) {
        // Ids start at 2 because the Document has id 1, so slide 0 gets 2.
        list += slide_persist(static_cast<uint32_t>(k + 2));
        for (const auto& [type, text] : slides[k].list_runs) {
            // Type 0 still writes a header; only negative types leave it out.
            if (type >= 0) list += text_header(static_cast<uint32_t>(type));
            list += chars_atom(text);
        }
    }
    std::string doc_children = rec(0x03E9, std::string(40, '\0'));  // DocumentAtom
    if (any_runs) doc_children += container(0x0FF0, list, 0);
    d.document_offset = d.stream.size();
    d.stream += container(0x03E8, doc_children);
    // Position gives the id, starting from 1, so slides must be appended in the order the list
    // numbered them.
    std::vector<uint32_t> offsets{static_cast<uint32_t>(d.document_offset)};
    for (const auto& s : slides) {
        std::string boxes;
        for (const auto& t : s.drawing) boxes += container(0xF004, text_header(4) + chars_atom(t));
        d.slide_offsets.push_back(d.stream.size());
        offsets.push_back(static_cast<uint32_t>(d.stream.size()));
        d.stream += container(0x03EE, rec(0x03EF, std::string(24, '\0')) + container(0x040C, container(0xF002, boxes)));
    }
    const size_t dir = d.stream.size();
    d.stream += persist_directory(1, offsets);
    d.edit_offset = d.stream.size();
    // The first and only edit has no predecessor, hence 0, and names the Document by its id 1.
    d.stream += user_edit(0, static_cast<uint32_t>(dir), 1);
    d.current_user = current_user(static_cast<uint32_t>(d.edit_offset));
    return d;
}

}  // namespace brevora::testing::ppt
