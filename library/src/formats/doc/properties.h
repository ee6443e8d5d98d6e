// Where a Word 97-2003 paragraph's class comes from: the paragraph properties of the PAPX pages
// (style index, list reference and level, table flags) and the class of each style in the
// stylesheet; and which text unit of a rebuilt story each property belongs to.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/doc/container.h"

namespace brevora::doc {

struct ParagraphProp {
    uint32_t fc = 0;  // the run's first offset in the WordDocument stream
    uint16_t istd = 0;
    uint16_t ilfo = 0;  // list reference; 0 for none
    uint8_t ilvl = 0;
    bool in_table = false;
    bool ttp = false;  // ends a table row
    bool page_break_before = false;
    bool operator==(const ParagraphProp&) const = default;
};

struct StyleKind {
    enum class Tag : uint8_t { Normal, Heading, List, Other };
    Tag tag = Tag::Other;
    uint8_t level = 0;  // Heading only
    bool operator==(const StyleKind&) const = default;
};

// The class of a style name (trimmed, ASCII-lower-cased inside).
StyleKind classify_style_name(std::string_view name);

// One class per style index; damaged entries are Other. Fails only when the stylesheet lies
// outside the table stream.
Result<std::vector<StyleKind>> parse_stylesheet(std::string_view table_stream, uint32_t fc_stshf, uint32_t lcb_stshf);

// The properties of every paragraph run, sorted by fc (page order kept among equal offsets).
// Each distinct page is read once; damaged pages and runs are skipped. Fails only when the
// PlcBtePapx lies outside the table stream.
Result<std::vector<ParagraphProp>> parse_paragraph_props(std::string_view word_document,
                                                         std::string_view table_stream, uint32_t fc_plcf_bte_papx,
                                                         uint32_t lcb_plcf_bte_papx);

// The properties of a story's text units. Kept sparse (units with a property only, by unit
// index), so a story of millions of empty paragraphs costs nothing per unit here.
class UnitProps {
public:
    UnitProps() = default;
    // From one optional property per unit.
    static UnitProps from_dense(const std::vector<std::optional<ParagraphProp>>& dense);
    // Sets a unit's property; a later one for the same unit replaces it. Call finish() after the last.
    void set(size_t unit, const ParagraphProp& prop) { entries_.emplace_back(unit, prop); }
    void finish();
    // The unit's property, or null.
    const ParagraphProp* operator[](size_t unit) const;
    // Looks units up in ascending order, each lookup going on from where the last one stopped,
    // so a walk over a story's units costs one pass over the properties.
    class Cursor {
    public:
        explicit Cursor(const UnitProps& props) : entries_(props.entries_) {}
        const ParagraphProp* operator[](size_t unit) {
            while (next_ < entries_.size() && entries_[next_].first < unit) ++next_;
            return next_ < entries_.size() && entries_[next_].first == unit ? &entries_[next_].second : nullptr;
        }

    private:
        const std::vector<std::pair<size_t, ParagraphProp>>& entries_;
        size_t next_ = 0;
    };
    size_t units() const { return units_; }

private:
    friend UnitProps index_by_paragraph(const std::vector<ParagraphProp>&, const std::vector<Piece>&,
                                        const ReconstructedText&);
    std::vector<std::pair<size_t, ParagraphProp>> entries_;  // ascending units after finish()
    size_t units_ = 0;
};

// Each property goes to the unit holding the CP of its fc in the first piece (in table order)
// that holds it; a later property of the same unit replaces an earlier one.
UnitProps index_by_paragraph(const std::vector<ParagraphProp>& props, const std::vector<Piece>& pieces,
                             const ReconstructedText& text);

}  // namespace brevora::doc
