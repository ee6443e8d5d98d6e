/*
 * Turns relationship XML into a map from id to package path and type, and looks up a sheet's part
 * in it. Targets are resolved while parsing, so the lookup only follows name to relationship id to
 * stored path.
 */
#include "platform/opc/rels.h"

#include <vector>

#include <fmt/format.h>

#include "platform/encoding/entities.h"
#include "platform/xml_reader.h"

namespace brevora::xlsx::reader {

// A package path from a relationship target of a part in folder `base` ("xl"): an absolute
// target from the root; "." and ".." segments resolved, never above the root.
std::string resolve_target(std::string_view base, std::string_view target) {
    // An empty target resolves to the base folder itself. An empty base leaves an empty first
    // segment, which the loop skips, so no leading slash results.
    std::string joined = !target.empty() && target[0] == '/' ? std::string(target.substr(1))
                                                              : std::string(base) + "/" + std::string(target);
    // These are views into `joined`, which must stay unchanged until the result is built.
    std::vector<std::string_view> parts;
    std::string_view rest = joined;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (seg.empty() || seg == ".") continue;
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(seg);
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out.append(parts[i]);
    }
    return out;
}

// The size test comes first, since the subtraction would wrap for a suffix longer than s.
bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void parse_rels(std::string_view text, std::string_view base, Relationships& out) {
    xml::Reader r(text);
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
        if (xml::local_name(ev.name) != "Relationship") continue;
        std::string id, target, type;
        for (const xml::Attribute& a : ev.attributes()) {
            if (!a.ok()) continue;
            if (a.name == "Id") id = entities::decode_attr_value(a.value);
            else if (a.name == "Target") target = entities::decode_attr_value(a.value);
            else if (a.name == "Type") type = entities::decode_attr_value(a.value);
        }
        // Entries already in `out` win over later ones with the same id, also across calls. An
        // element without an Id is skipped.
        if (!id.empty() && !out.count(id)) out.emplace(id, Relationship{resolve_target(base, target), type});
    }
    // A damaged relationships part keeps what it listed before the damage.
}

// The returned pointer refers into `rels` and lasts only as long as that entry. `why` is written
// only on failure.
const std::string* sheet_part(const std::vector<SheetRef>& sheets, const Relationships& rels, std::string_view name,
                              std::string& why) {
    for (const SheetRef& s : sheets) {
        if (s.name != name) continue;
        auto rel = rels.find(s.rel_id);
        // The first sheet of that name decides, even if a later namesake has a relationship. A
        // target that resolved to nothing, such as ".." from "xl", counts as missing.
        if (rel != rels.end() && !rel->second.target.empty()) return &rel->second.target;
        why = fmt::format("sheet '{}' has no relationship '{}'", std::string(name), s.rel_id);
        return nullptr;
    }
    why = fmt::format("no sheet named '{}'", std::string(name));
    return nullptr;
}

}  // namespace brevora::xlsx::reader
