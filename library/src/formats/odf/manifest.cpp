/*
 * Finds which package entries a manifest marks as encrypted, and whether content.xml is among
 * them. One pull pass remembers the path of the open file entry and adds it to the set when an
 * encryption-data element turns up inside. The two yes-or-no functions are built on that set, so
 * they cannot disagree with it.
 */
#include "formats/odf/manifest.h"

#include "formats/odf/odf.h"

#include "codecs/encoding/entities.h"
#include "codecs/xml_reader.h"

namespace brevora::odf::manifest {

namespace {

constexpr std::string_view CONTENT = "content.xml";

}  // namespace

std::unordered_set<std::string> encrypted_entries(std::string_view manifest_xml) {
    std::unordered_set<std::string> out;
    xml::Reader r(manifest_xml);
    xml::Event ev;
    std::string entry;  // full path of the file entry open now
    bool in_entry = false;
    while (r.next(ev)) {
        if (ev.kind == xml::EventKind::Eof) return out;
        const std::string_view local = xml::local_name(ev.name);
        if (ev.kind == xml::EventKind::End) {
            if (local == "file-entry") in_entry = false;
        } else if (ev.kind == xml::EventKind::Start || ev.kind == xml::EventKind::Empty) {
            if (local == "encryption-data" && in_entry) out.insert(entry);
            // An entry written as an empty element has nothing inside it and sends no end event,
            // so it must not set `in_entry`.
            if (local != "file-entry" || ev.kind == xml::EventKind::Empty) continue;
            in_entry = true;
            entry.clear();
            for (const xml::Attribute& a : ev.attributes())
                if (a.ok() && xml::local_name(a.name) == "full-path") {
                    entry = encoding::decode_attr_value(a.value);
                    break;
                }
        }
    }
    // Reached when the reader stops on an error. Entries found before the break are kept, and the
    // search covers the whole text, not just the unread rest.
    if (manifest_xml.find("encryption-data") != std::string_view::npos) out.emplace(CONTENT);
    return out;
}

bool content_encrypted(const std::unordered_set<std::string>& encrypted) {
    return encrypted.contains(std::string(CONTENT));
}

}  // namespace brevora::odf::manifest

namespace brevora::odf {

bool manifest_encrypts_content(std::string_view manifest_xml) {
    return manifest::content_encrypted(manifest::encrypted_entries(manifest_xml));
}

}  // namespace brevora::odf
