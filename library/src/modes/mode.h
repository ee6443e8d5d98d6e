// The chunking modes by name, and the mode arguments of a call. A call's mode name is read once,
// where the call enters the core; below that only `Mode` values are compared.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

namespace brevora::modes {

// Every mode of every family. `Default` is the name "default": each family says which mode it
// stands for. `Unknown` is any name outside the table.
enum class Mode : uint8_t {
    Default,
    Structural,
    Section,
    Semantic,
    Sentence,
    PageAware,
    SlidingWindow,
    Row,
    Sheet,
    Table,
    Unknown,
};

// The name callers write ("" for Unknown); also the content type of the chunks a mode joins.
constexpr std::string_view mode_name(Mode mode) {
    switch (mode) {
        case Mode::Default: return "default";
        case Mode::Structural: return "structural";
        case Mode::Section: return "section";
        case Mode::Semantic: return "semantic";
        case Mode::Sentence: return "sentence";
        case Mode::PageAware: return "page_aware";
        case Mode::SlidingWindow: return "sliding_window";
        case Mode::Row: return "row";
        case Mode::Sheet: return "sheet";
        case Mode::Table: return "table";
        case Mode::Unknown: break;
    }
    return {};
}

// The mode of an exact name; Unknown for any other.
Mode mode_of(std::string_view name);

// The modes a family offers.
class ModeSet {
public:
    constexpr ModeSet(std::initializer_list<Mode> modes) {
        for (Mode m : modes) bits_ |= bit(m);
    }
    constexpr bool has(Mode m) const { return (bits_ & bit(m)) != 0; }
    // Every mode, Unknown too.
    static constexpr ModeSet any() {
        ModeSet s{};
        s.bits_ = bit(Mode::Unknown) | (bit(Mode::Unknown) - 1);
        return s;
    }

private:
    static constexpr uint32_t bit(Mode m) { return uint32_t{1} << static_cast<unsigned>(m); }
    uint32_t bits_ = 0;
};

// The document families (plain text, Markdown, HTML, the paragraph family of .doc and .ppt, Word
// and PowerPoint OOXML, EPUB): "default" is "structural".
inline constexpr ModeSet DOCUMENT_MODES{Mode::Default,  Mode::Structural, Mode::Section,      Mode::Semantic,
                                        Mode::Sentence, Mode::PageAware,  Mode::SlidingWindow};
// Delimited tables: "default" is "row".
inline constexpr ModeSet TABLE_MODES{Mode::Default, Mode::Row, Mode::PageAware, Mode::SlidingWindow};
// Workbooks: "default" is "row".
inline constexpr ModeSet SHEET_MODES{Mode::Default, Mode::Row,       Mode::Sheet,        Mode::Table,
                                     Mode::Semantic, Mode::PageAware, Mode::SlidingWindow};

// The mode of a call with its four arguments; each mode reads only its own.
struct ModeParams {
    Mode mode = Mode::Default;
    uint64_t window_size = 0;
    uint64_t overlap = 0;
    uint64_t sentences_per_chunk = 0;
    uint64_t paragraphs_per_page = 0;
    // The name as the caller gave it: the messages that refuse a mode quote it.
    std::string_view name = {};

    // This call with "default" read as `mode` (the name quoted stays the caller's).
    ModeParams with_default(Mode mode_for_default) const {
        ModeParams p = *this;
        if (p.mode == Mode::Default) p.mode = mode_for_default;
        return p;
    }
};

// The name looked up once; the arguments kept as given.
ModeParams parse(std::string_view name, uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                 uint64_t paragraphs_per_page);

// The document rules of the argument table (modes/arg_rules.h): only the chosen mode's own
// arguments are examined; any other mode passes.
Status validate(const ModeParams& params);

// The set's names in the table's order, quoted and bracketed: ["default", "structural", ...].
std::string quoted_names(ModeSet modes);

}  // namespace brevora::modes
