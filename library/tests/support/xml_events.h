// Test helpers: PieceSource (piece_source.h), and events written as short
// strings ("Start:a[x=1]", "Text:AT", "Ref:amp", "Eof@38", "Error:...@12") for tables of cases.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/xml_reader.h"
#include "piece_source.h"

namespace brevora::testing {

// Turns one event into the short form the tables compare against. The kind's name comes first,
// then a colon and the name or content that kind carries. Nothing is escaped, so a comma or
// bracket inside a value looks the same as the separators around it.
inline std::string render(const xml::Event& ev) {
    using xml::EventKind;
    std::string s(xml::kind_name(ev.kind));
    switch (ev.kind) {
        case EventKind::Start:
        case EventKind::Empty:
        case EventKind::Decl: {
            s += ":" + std::string(ev.name);
            std::string attrs;
            for (const xml::Attribute& a : ev.attributes()) {
                if (!attrs.empty()) attrs += ",";
                // An attribute whose ok() is false shows as "!" and its name, with its value left
                // out: a good x=1 followed by a bad y gives [x=1,!y].
                attrs += a.ok() ? std::string(a.name) + "=" + std::string(a.value) : "!" + std::string(a.name);
            }
            if (!attrs.empty()) s += "[" + attrs + "]";
            break;
        }
        case EventKind::End:
        case EventKind::Reference: s += ":" + std::string(ev.name); break;
        case EventKind::PI: s += ":" + std::string(ev.name) + "|" + std::string(ev.content); break;
        case EventKind::Text:
        case EventKind::CData:
        case EventKind::Comment:
        case EventKind::DocType: s += ":" + std::string(ev.content); break;
        // all_events handles Eof itself to add the position, so this case only matters to a direct
        // caller.
        case EventKind::Eof: break;
    }
    return s;
}

// Every event up to Eof or the failure; Eof and the failure carry the reader's position.
inline std::vector<std::string> all_events(xml::Reader& r) {
    std::vector<std::string> out;
    // One event is reused for the whole document; render copies its text into a string before
    // next() fills it again.
    xml::Event ev;
    for (;;) {
        if (!r.next(ev)) {
            out.push_back("Error:" + r.error()->message + "@" + std::to_string(r.error()->position));
            return out;
        }
        if (ev.kind == xml::EventKind::Eof) {
            out.push_back("Eof@" + std::to_string(r.position()));
            return out;
        }
        out.push_back(render(ev));
    }
}

inline std::vector<std::string> slice_events(std::string_view doc) {
    xml::Reader r(doc);
    return all_events(r);
}

// Reads the document through a source instead of a slice, so a table can be run with different
// buffer and piece sizes and compared with slice_events. The source is declared before the reader
// and therefore outlives it.
inline std::vector<std::string> pull_events(std::string_view doc, size_t buffer, size_t piece) {
    PieceSource src(doc, piece);
    xml::Reader r(src, buffer);
    return all_events(r);
}

}  // namespace brevora::testing
