/*
 * Reads relationship entries in two ways and resolves their targets to package paths. parse_rels
 * goes through the XML reader and fills a map by id, in which sheet_part then looks up a sheet's
 * part. The text scan works without XML parsing: relationship_pieces cuts the text, and
 * decoded_attribute finds and decodes one value in a piece.
 */
#include "codecs/opc/rels.h"

#include <vector>

#include <fmt/format.h>

#include "codecs/encoding/entities.h"
#include "codecs/opc/part_names.h"
#include "codecs/xml_reader.h"

namespace brevora::opc {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// The pieces are views into `rels_text` without the marker itself. A text with no marker comes
// back as a single piece.
std::vector<std::string_view> relationship_pieces(std::string_view rels_text) {
    constexpr std::string_view marker = "<Relationship ";
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t at = rels_text.find(marker, start);
        out.push_back(rels_text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) break;
        start = at + marker.size();
    }
    return out;
}

std::optional<std::string_view> relationship_attribute(std::string_view piece, std::string_view name) {
    size_t from = 0;
    while (true) {
        size_t at = piece.find(name, from);
        if (at == std::string_view::npos) return std::nullopt;
        // A rejected hit resumes one character on. Looking for "Target" in TargetMode="Internal"
        // Target="a.xml", the first hit is followed by "M" instead of "=", so the search moves on
        // to the second.
        from = at + 1;
        size_t i = at + name.size();
        while (i < piece.size() && is_space(piece[i])) ++i;
        if (i >= piece.size() || piece[i] != '=') continue;
        ++i;
        while (i < piece.size() && is_space(piece[i])) ++i;
        if (i >= piece.size() || (piece[i] != '"' && piece[i] != '\'')) continue;
        const char quote = piece[i];
        // Only the quote that opened the value closes it, so the other kind may appear inside.
        size_t close = piece.find(quote, i + 1);
        if (close == std::string_view::npos) continue;
        return piece.substr(i + 1, close - i - 1);
    }
}

std::optional<std::string> decoded_attribute(std::string_view entry, std::string_view name) {
    auto raw = relationship_attribute(entry, name);
    if (!raw) return std::nullopt;
    return encoding::decode_attr_value(*raw);
}

// A package path from a relationship target of a part in folder `base` ("xl"): an absolute
// target from the root; "." and ".." segments resolved, never above the root.
std::string resolve_target(std::string_view base, std::string_view target) {
    std::vector<std::string_view> parts;
    // Both the folder and a relative target are normalized; an absolute target starts at the root.
    if (target.empty() || target[0] != '/') opc::apply_segments(parts, base);
    opc::apply_segments(parts, target);
    return opc::join_segments(parts);
}

void parse_rels(std::string_view text, std::string_view base, Relationships& out) {
    // A damaged relationships part keeps what it listed before the damage.
    opc::for_each_relationship(text, [&](const opc::Relationship& r) {
        // Entries without an id cannot be looked up and are dropped. Ids already in `out` stay as
        // they are, including any from before this call.
        if (!r.id || r.id->empty() || out.count(*r.id)) return;
        out.emplace(*r.id, ResolvedRelationship{resolve_target(base, r.target.value_or("")), r.type.value_or("")});
    });
}

const std::string* sheet_part(const std::vector<SheetRef>& sheets, const Relationships& rels, std::string_view name,
                              std::string& why) {
    for (const SheetRef& s : sheets) {
        if (s.name != name) continue;
        auto rel = rels.find(s.rel_id);
        // The returned pointer leads into `rels` and is valid only while that entry exists. `why`
        // is left untouched on success.
        if (rel != rels.end() && !rel->second.target.empty()) return &rel->second.target;
        why = fmt::format("sheet '{}' has no relationship '{}'", std::string(name), s.rel_id);
        // The first sheet of that name decides; a later one with the same name is not tried.
        return nullptr;
    }
    why = fmt::format("no sheet named '{}'", std::string(name));
    return nullptr;
}

}  // namespace brevora::opc
