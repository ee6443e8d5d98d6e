// Relationship parts of a package: their "Relationship" elements read as XML or scanned as text,
// and the package relationships of the OOXML and binary OOXML workbook readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/encoding/entities.h"
#include "codecs/xml_reader.h"

namespace brevora::opc {

// One "Relationship" element: its attributes by their whole names, values decoded.
struct Relationship {
    std::optional<std::string> id, type, target, target_mode;
};

// Which of two attributes of the same name in one element counts.
enum class RepeatedAttribute : uint8_t { First, Last };

// How an attribute's name is matched: as written, or by its local name whatever its prefix.
enum class AttributeNames : uint8_t { Whole, Local };

// Calls `visit` for each "Relationship" element (any prefix) read as XML, in order, until the end, a
// reader error (what came before it is kept), or `max_elements` elements. True when the part was
// read to its end.
template <typename F>
bool for_each_relationship(std::string_view text, F&& visit, RepeatedAttribute repeated = RepeatedAttribute::Last,
                           size_t max_elements = SIZE_MAX, AttributeNames names = AttributeNames::Whole) {
    xml::Reader reader(text);
    xml::Event ev;
    size_t count = 0;
    while (reader.next(ev)) {
        if (ev.kind == xml::EventKind::Eof) return true;
        if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
        if (xml::local_name(ev.name) != "Relationship") continue;
        if (++count > max_elements) return false;
        Relationship r;
        for (const xml::Attribute& a : ev.attributes()) {
            if (!a.ok()) continue;
            const std::string_view name = names == AttributeNames::Local ? xml::local_name(a.name) : a.name;
            std::optional<std::string>* slot = name == "Id"           ? &r.id
                                               : name == "Type"       ? &r.type
                                               : name == "Target"     ? &r.target
                                               : name == "TargetMode" ? &r.target_mode
                                                                      : nullptr;
            if (slot && (repeated == RepeatedAttribute::Last || !*slot))
                *slot = encoding::decode_attr_value(a.value);
        }
        visit(r);
    }
    return false;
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

// A relationship resolved to its package path, for the workbook readers.
struct ResolvedRelationship {
    std::string target;  // package path
    std::string type;
};

using Relationships = std::map<std::string, ResolvedRelationship, std::less<>>;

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


}  // namespace brevora::opc
