// Test helper: a walker for the workbook readers' MarkupScanner that writes every piece it gets as
// a line ("start a @1 x=[1]", "empty b @1", "end a @0", "text ...", "ref amp"), joining adjacent
// text pieces as the general XML reader delivers them, and the same lines from xml::Reader's
// events, so the two can be compared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codecs/xml_reader.h"

namespace brevora::testing {

struct MarkupRecorder {
    std::vector<std::string> lines;
    std::string stop_at;  // a tag name whose start stops the walk

    template <class Attrs>
    bool open(std::string_view qname, const Attrs& attrs, bool empty, size_t depth) {
        std::string line = (empty ? "empty " : "start ") + std::string(qname) + " @" + std::to_string(depth);
        for (const xml::Attribute& a : attrs)
            line += a.ok() ? " " + std::string(a.name) + "=[" + std::string(a.value) + "]" : " !" + std::string(a.name);
        lines.push_back(line);
        return qname != stop_at;
    }
    bool close(std::string_view qname, size_t depth) {
        lines.push_back("end " + std::string(qname) + " @" + std::to_string(depth));
        return true;
    }
    void text(const xml::Event& ev) {
        if (ev.kind == xml::EventKind::Reference) {
            lines.push_back("ref " + std::string(ev.name));
        } else if (ev.kind == xml::EventKind::Text || ev.kind == xml::EventKind::CData) {
            if (!lines.empty() && lines.back().rfind("text ", 0) == 0) lines.back() += ev.content;
            else lines.push_back("text " + std::string(ev.content));
        }
    }

    // Records xml::Reader's events up to Eof; false when the reader failed.
    bool read_all(xml::Reader& r) {
        xml::Event ev;
        while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
            switch (ev.kind) {
                case xml::EventKind::Start:
                case xml::EventKind::Empty:
                    open(ev.name, ev.attributes(), ev.kind == xml::EventKind::Empty, r.depth());
                    break;
                case xml::EventKind::End: close(ev.name, r.depth()); break;
                default: text(ev); break;
            }
        }
        return r.error() == nullptr;
    }
};

}  // namespace brevora::testing
