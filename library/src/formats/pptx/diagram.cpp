/*
 * Finds a slide's diagram data parts and pulls the paragraph texts out of them. parse_diagram_xml
 * makes one pass over the XML with a few flags that nest: a taken point, its text body, a
 * paragraph, a run. Text is gathered only while a run is open and is emitted when its paragraph
 * closes.
 */
#include "formats/pptx/diagram.h"

#include <algorithm>
#include <cstdint>

#include "codecs/encoding/entities.h"
#include "formats/pptx/archive.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"

namespace brevora::pptx::diagram {

namespace {

// A point read unless its first "type" attribute, references resolved, is exactly "pres".
bool takes_point(const xml::Attributes& attributes) {
    auto type = xml::attribute_value(attributes, "type");
    // A point without a type is ordinary content and is read.
    return !type || encoding::decode_attr_value(*type) != "pres";
}

}  // namespace

std::vector<std::string> resolve_diagram_parts(std::string_view rels_text, std::string_view slide_part,
                                               const std::vector<std::string>& ids) {
    return resolve_related_parts(rels_text, slide_part, ids, [](std::string_view entry) {
        return entry.find("diagramData") != std::string_view::npos;
    });
}

std::vector<std::string> parse_diagram_xml(ByteView bytes) {
    std::vector<std::string> out;
    uint64_t depth = 0;
    bool take = false, in_body = false, in_paragraph = false, in_run = false;
    std::string paragraph;
    xml::Reader reader(bytes);
    xml::Event ev;
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind == xml::EventKind::Start) {
            std::string_view name = xml::local_name(ev.name);
            if (name == "pt") {
                // Only the outermost point decides, so a point nested in a skipped one is skipped
                // with it.
                if (depth == 0) take = takes_point(ev.attributes());
                ++depth;
            } else if (name == "t") {
                // Two elements share the local name "t": the first inside a taken point is its
                // text body, and one inside a paragraph is a run's text. The flags tell them
                // apart.
                if (take && depth > 0 && !in_body) in_body = true;
                else if (in_paragraph) in_run = true;
            } else if (name == "p" && in_body) {
                paragraph.clear();
                in_paragraph = true;
            }
        } else if (ev.kind == xml::EventKind::End) {
            std::string_view name = xml::local_name(ev.name);
            if (name == "t") {
                // The run closes first because it is the inner of the two; only a "t" outside a
                // run ends the body.
                if (in_run) in_run = false;
                else in_body = false;
            } else if (name == "p") {
                if (!in_paragraph) continue;
                std::string_view t = unicode::trim(paragraph);
                if (!t.empty()) out.emplace_back(t);
                paragraph.clear();
                in_paragraph = false;
            } else if (name == "pt" && depth > 0) {
                // Reading stops once the outermost point closes, not at the end of a nested one.
                if (--depth == 0) take = false;
            }
        } else if (in_run && ev.kind == xml::EventKind::Text) {
            // Appended, not assigned: references split a run's text, and a paragraph may hold
            // several runs.
            if (encoding::is_valid_utf8(ev.content)) paragraph.append(ev.content);
        } else if (in_run && ev.kind == xml::EventKind::Reference) {
            if (encoding::is_valid_utf8(ev.name)) paragraph.append(encoding::resolve_entity(ev.name));
        }
    }
    return out;
}

}  // namespace brevora::pptx::diagram
