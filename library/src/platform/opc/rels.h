// Relationship parts of a package: the one reader of their "Relationship" elements, read as XML or
// scanned as text, and the package relationships of the OOXML and binary OOXML workbook readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding/entities.h"
#include "platform/xml_reader.h"

namespace brevora::opc {

// One "Relationship" element: its attributes by their whole names, values decoded.
struct Relationship {
    std::optional<std::string> id, type, target, target_mode;
};

// Which of two attributes of the same name in one element counts.
enum class RepeatedAttribute : uint8_t { First, Last };

// Calls `visit` for each "Relationship" element (any prefix) read as XML, in order, until the end, a
// reader error (what came before it is kept), or `max_elements` elements.
template <typename F>
void for_each_relationship(std::string_view text, F&& visit, RepeatedAttribute repeated = RepeatedAttribute::Last,
                           size_t max_elements = SIZE_MAX) {
    xml::Reader reader(text);
    xml::Event ev;
    size_t count = 0;
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
        if (xml::local_name(ev.name) != "Relationship") continue;
        if (++count > max_elements) return;
        Relationship r;
        for (const xml::Attribute& a : ev.attributes()) {
            if (!a.ok()) continue;
            std::optional<std::string>* slot = a.name == "Id"           ? &r.id
                                               : a.name == "Type"       ? &r.type
                                               : a.name == "Target"     ? &r.target
                                               : a.name == "TargetMode" ? &r.target_mode
                                                                        : nullptr;
            if (slot && (repeated == RepeatedAttribute::Last || !*slot))
                *slot = entities::decode_attr_value(a.value);
        }
        visit(r);
    }
}

// The relationship entries of a relationship text scanned as text, not parsed: the pieces between
// the occurrences of "<Relationship " (the piece before the first one included).
std::vector<std::string_view> relationship_pieces(std::string_view rels_text);

// The raw value of attribute `name` in a piece: the name, optional white space, "=", optional
// white space, then a value in single or double quotes running to the matching quote. None when no
// occurrence of the name reads that way.
std::optional<std::string_view> relationship_attribute(std::string_view piece, std::string_view name);

// A relationship entry's attribute (relationship_attribute), decoded, untrimmed.
std::optional<std::string> decoded_attribute(std::string_view entry, std::string_view name);

}  // namespace brevora::opc

namespace brevora::xlsx::reader {

struct Relationship {
    std::string target;  // package path
    std::string type;
};

using Relationships = std::map<std::string, Relationship, std::less<>>;

// A package path from a relationship target of a part in folder `base` ("xl"): an absolute
// target from the root; "." and ".." segments resolved, never above the root.
std::string resolve_target(std::string_view base, std::string_view target);

// The relationships of a .rels part by id (the first of a repeated id wins). A damaged part keeps
// what it listed before the damage.
void parse_rels(std::string_view text, std::string_view base, Relationships& out);

// A sheet as a workbook part lists it.
struct SheetRef {
    std::string name;
    std::string rel_id;
};

// The part of the first sheet of that name; nothing, with `why` (no reader prefix), when the
// sheet or its relationship is missing.
const std::string* sheet_part(const std::vector<SheetRef>& sheets, const Relationships& rels, std::string_view name,
                              std::string& why);

bool ends_with(std::string_view s, std::string_view suffix);

}  // namespace brevora::xlsx::reader
