/*
 * Reads ppt/presentation.xml in one pass, collecting the main slide ids and the ids listed under
 * each section, and afterwards replaces the section ids by their positions in the main list.
 * Because ids are resolved only after the pass, the two lists may come in either order.
 */
#include "formats/pptx/presentation.h"

#include <optional>
#include <unordered_map>

#include "base/ascii.h"
#include "formats/pptx/xml_walk.h"
#include "codecs/xml_reader.h"

namespace brevora::pptx {

namespace {

// ASCII digits with at most one leading "+", at most 2^32 - 1.
std::optional<uint32_t> slide_id(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto n = ascii_parse_unsigned(*text, UINT32_MAX);
    if (!n) return std::nullopt;
    return static_cast<uint32_t>(*n);
}

}  // namespace

Result<std::vector<NamedSection>> parse_presentation_sections(Package& pkg) {
    auto bytes = read_zip_entry(pkg, "ppt/presentation.xml");
    if (!bytes) return std::move(bytes).error();

    std::vector<uint32_t> main_ids;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> recorded;
    std::vector<uint32_t> current;
    std::optional<std::string> pending;
    bool in_main = false, in_sections = false, in_section_ids = false;
    auto record = [&] {
        if (!pending) return;
        if (!current.empty()) recorded.emplace_back(*pending, std::move(current));
        current.clear();
    };

    xml::Reader reader(*bytes);
    xml::Event ev;
    // An XML error ends the loop just as the end of the document does. A section still open at
    // that point is lost, since only record() moves it into the result.
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind == xml::EventKind::Start || ev.kind == xml::EventKind::Empty) {
            std::string_view name = xml::local_name(ev.name);
            if (name == "sldIdLst") {
                (in_sections ? in_section_ids : in_main) = true;
            } else if (name == "sldId") {
                auto id = slide_id(xml_walk::attr_value(ev.attributes(), "id"));
                // A missing or malformed id costs only its own entry, not the section.
                if (!id) continue;
                if (in_main && !in_sections) main_ids.push_back(*id);
                else if (in_section_ids) current.push_back(*id);
            } else if (name == "section") {
                if (!in_sections) continue;
                // A section's ids follow its start tag, so it can be recorded only when the next
                // section begins.
                record();
                pending = xml_walk::attr_value(ev.attributes(), "name");
            } else if (name == "sectionLst") {
                in_sections = true;
            }
        } else if (ev.kind == xml::EventKind::End) {
            std::string_view name = xml::local_name(ev.name);
            if (name == "sectionLst") {
                // The last section has no later start tag to record it, so the end of the list
                // does.
                record();
                pending.reset();
                in_sections = false;
            } else if (name == "sldIdLst") {
                (in_sections ? in_section_ids : in_main) = false;
            }
        }
    }

    std::vector<NamedSection> out;
    if (recorded.empty() || main_ids.empty()) return out;
    std::unordered_map<uint32_t, uint64_t> position;  // first position of each id
    // emplace keeps the first entry: main ids 256, 257, 256 give 256 position 1 and 257 position
    // 2.
    for (size_t i = 0; i < main_ids.size(); ++i) position.emplace(main_ids[i], i + 1);
    // With main ids 256, 257, 258, a section listing 258 and 999 ends up with the single position
    // 3; one listing only 999 is dropped.
    for (auto& [name, ids] : recorded) {
        NamedSection s{std::move(name), {}};
        for (uint32_t id : ids)
            if (auto it = position.find(id); it != position.end()) s.positions.push_back(it->second);
        if (!s.positions.empty()) out.push_back(std::move(s));
    }
    return out;
}

}  // namespace brevora::pptx
