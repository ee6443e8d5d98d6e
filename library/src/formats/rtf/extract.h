// One pass over an RTF document that writes Markdown as it goes: paragraphs, bold and italic runs,
// heading styles, list markers, table rows and HYPERLINK fields; plus the title and author. The
// pass cannot fail: whatever it does not understand is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/rtf/encoding.h"
#include "formats/rtf/fonts.h"
#include "formats/rtf/styles.h"
#include "formats/rtf/writer.h"

namespace brevora::rtf::extract {

// The state of one open RTF group. Kept small and free of owned text: a file of nothing but "{"
// pushes one of these per group (up to the depth cap), so a copy must stay cheap.
struct GroupState {
    uint32_t link = 0;  // 1 + index into State::links of the URL whose result text this group opened; 0: none
    encoding::Encoding encoding = encoding::WINDOWS_1252;  // of 8-bit text in this group
    int32_t uc = 1;     // fallback characters after a "\u" character
    bool bold = false;
    bool italic = false;
    bool skip = false;      // a destination whose text is not output
    bool symbol = false;    // the current font is a symbol font
    bool info = false;      // inside the information group
    bool listtext = false;  // inside a list-text group: the text becomes the list marker
    bool fldinst = false;   // inside a field instruction: the text is collected
};

// A skipped group drops its text; list-text and field-instruction groups collect theirs.
inline bool skipped(const GroupState& g) { return g.skip && !g.listtext && !g.fldinst; }

struct RtfDoc {
    std::string body;  // the Markdown without the title
    std::optional<std::string> title;
    std::optional<std::string> author;
};

// What a paragraph end closed: list items and table rows stay on adjacent lines when the next
// block is of the same kind; everything else is parted from the next block by a blank line.
enum class Block : uint8_t { Plain, List, Row };

// Everything the pass keeps besides the group stack's states.
struct State {
    writer::Out out;
    std::vector<GroupState> stack;  // never empty: the bottom state is never popped
    size_t uncounted_depth = 0;     // groups opened past the depth cap, only counted
    std::string raw;                // 8-bit text bytes not yet decoded
    std::string list_text;          // text of the open list-text group
    std::string field_inst;         // text of the open field instruction
    std::optional<std::string> pending_link;  // target of the last HYPERLINK instruction, awaiting its result
    std::vector<std::string> links;           // targets of opened links, referred to by GroupState::link
    fonts::FontMap fonts;
    styles::StyleMap styles;
    bool in_row = false;
    uint64_t cells = 0;
    uint64_t rows = 0;
    bool high_pending = false;  // a high surrogate waits for its low half
    uint16_t high = 0;
    int64_t fallback_left = 0;  // fallback characters still to skip after a "\u" character
    bool heading = false;
    uint8_t heading_level = 0;
    bool gap = false;             // a block ended; the next one decides on a blank line
    Block ended = Block::Plain;   // the block that ended
    bool para_list = false;       // the open paragraph is a list item
    bool prefix_list = false;     // the pending prefix is a list marker (not a heading's hashes)
    std::string held;             // white space met while `gap` waits for the next block
    std::string scratch;        // reused decode buffer
};

RtfDoc extract(std::string_view doc);

// "# {title}\n\n" before the body when the title is not blank; the whole trimmed. The author is
// not written.
std::string to_markdown(RtfDoc doc);

// Decodes the raw buffer with the group's encoding and sends the text to the list-text buffer,
// the field instruction, or the writer (no emphasis while a heading is active). Text of skipped
// groups and of symbol fonts is discarded.
void flush_raw(State& st, const GroupState& g);
// One character from an escape or a named symbol word.
void push_literal(State& st, const GroupState& g, char32_t c);
// The character of "\u<p>": negative values are UTF-16 units written signed, surrogate halves are
// paired, U+0000 and private-use characters of symbol fonts are dropped.
void push_unicode(State& st, const GroupState& g, int32_t p);
// A block ended: a blank line goes before the next one unless both are list items or both table
// rows.
void end_block(State& st, Block kind);
// The next block starts: settles the line feeds a block end left pending.
void open_block(State& st, Block next);
// Records the heading state; an active heading's "#" prefix becomes the pending line prefix.
void set_heading(State& st, bool active, uint8_t level);
// Sets the heading prefix again after a line break, so every line of a heading paragraph is one.
void requeue_heading(State& st);

// The target of a field instruction "HYPERLINK <target> [switches]": the quoted or bare target;
// nothing for other fields, for a bookmark-only link ("\l") or an empty target.
std::optional<std::string> hyperlink_target(std::string_view instruction);

}  // namespace brevora::rtf::extract
