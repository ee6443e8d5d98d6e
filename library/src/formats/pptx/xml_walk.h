// Attribute reading and the event walk shared by the presentation's XML readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codecs/encoding/encoding.h"
#include "codecs/encoding/entities.h"
#include "codecs/opc/alternate_content.h"
#include "codecs/xml_reader.h"

namespace brevora::pptx::xml_walk {

// The first attribute whose local name is `name` (malformed ones passed over), unescaped and
// trimmed; none when there is none, or when that attribute does not unescape.
std::optional<std::string> attr_value(const xml::Attributes& attributes, std::string_view name);

// Which kind of part a slide reader reads. A notes page drops the text of its slide-number, date
// and footer fields (the page's own furniture, the slide's number already on its chunks); a slide
// keeps the text they show, which its author placed there.
enum class PartKind { Slide, NotesPage };

// Whether the text of a field ("fld") with these attributes is left out of a part of `kind`.
bool drops_field(const xml::Attributes& attributes, PartKind kind);

// Reads a part event by event, dropping what lies in alternate-content branches not taken, and
// hands the rest to `handler`: start(event, depth), empty(event), end(local name, depth) and
// text(piece) for character data (text of invalid UTF-8 dropped, CDATA made valid, references
// resolved). True at the end of the input; false on a reader error, which the reader keeps.
template <typename Handler>
bool walk_events(xml::Reader& reader, opc::AlternateContent& alternates, Handler& handler) {
    xml::Event ev;
    while (reader.next(ev)) {
        if (alternates.skipping(ev, reader.depth())) continue;
        switch (ev.kind) {
            case xml::EventKind::Eof: return true;
            case xml::EventKind::Start: handler.start(ev, reader.depth()); break;
            case xml::EventKind::Empty: handler.empty(ev); break;
            case xml::EventKind::End: handler.end(xml::local_name(ev.name), reader.depth()); break;
            case xml::EventKind::Text:
                if (encoding::is_valid_utf8(ev.content)) handler.text(ev.content);
                break;
            case xml::EventKind::CData: handler.text(encoding::decode_utf8_lossy(ev.content)); break;
            case xml::EventKind::Reference:
                if (encoding::is_valid_utf8(ev.name)) handler.text(encoding::resolve_entity(ev.name));
                break;
            default: break;
        }
    }
    return false;
}

}  // namespace brevora::pptx::xml_walk
