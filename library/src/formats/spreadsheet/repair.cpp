/*
 * Filters the sheet list of an OOXML workbook by plain text search. It opens the archive, collects
 * the relationship ids of real worksheets, and copies the workbook part while leaving out sheet
 * elements whose id is not among them. The archive and the parts it read stay in the package for
 * the reader. The scan works on views into those parts, so they must stay in place until the copy
 * is finished.
 */
#include "formats/spreadsheet/repair.h"

#include <vector>

#include "codecs/opc/rels.h"

namespace brevora::spreadsheet::repair {

std::optional<std::string> read_entry(zip::Archive& archive, std::string_view name) {
    auto text = archive.read_text(name);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

std::optional<std::string_view> attr(std::string_view element, std::string_view name) {
    std::string needle(name);
    needle += "=\"";
    // The match may start inside a longer name: searching for "id" also finds rel:id="...",
    // whatever the prefix. It does not find sheetId="...", because the case differs.
    size_t at = element.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    size_t start = at + needle.size();
    size_t end = element.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return element.substr(start, end - start);
}

namespace {

// The ids are views into `rels`, so that text must outlive the result. A worksheet relationship
// without an Id is skipped.
std::vector<std::string_view> worksheet_ids(std::string_view rels) {
    std::vector<std::string_view> ids;
    for (std::string_view piece : opc::relationship_pieces(rels)) {
        auto type = opc::relationship_attribute(piece, "Type");
        if (type && type->ends_with("/worksheet"))
            if (auto id = opc::relationship_attribute(piece, "Id")) ids.push_back(*id);
    }
    return ids;
}

}  // namespace

std::optional<std::string> repair_ooxml_workbook_part(reader::Package& package) {
    auto opened = zip::Archive::open(package.bytes, package.budget_ref(), zip::Names::Parts);
    if (!opened) return std::nullopt;
    zip::Archive& archive = *(package.archive = std::make_shared<zip::Archive>(std::move(opened).value()));
    // What is read here is kept for the reader (in the map its nodes stay put).
    auto& entries = package.inflated;
    auto workbook = read_entry(archive, "xl/workbook.xml");
    if (!workbook) return std::nullopt;
    // The view refers to the string stored in the map, not to the local one that was moved from.
    const std::string_view text = entries["xl/workbook.xml"] = std::move(*workbook);
    std::string_view rels;
    if (auto read = read_entry(archive, "xl/_rels/workbook.xml.rels"))
        rels = entries["xl/_rels/workbook.xml.rels"] = std::move(*read);
    const std::vector<std::string_view> ids = worksheet_ids(rels);

    std::string out;
    size_t kept = 0, dropped = 0, pos = 0;
    for (;;) {
        size_t open = text.find("<sheet ", pos);
        if (open == std::string_view::npos) break;
        size_t close = text.find('>', open);
        if (close == std::string_view::npos) break;
        std::string_view element = text.substr(open, close - open + 1);
        auto id = attr(element, "r:id");
        if (!id) id = attr(element, "id");
        bool keep = false;
        if (id && !id->empty())
            for (std::string_view w : ids)
                if (w == *id) keep = true;
        // The text before the element is copied whether or not the element is kept, so everything
        // between the sheets survives.
        out.append(text.substr(pos, open - pos));
        if (keep) {
            out.append(element);
            ++kept;
        } else {
            ++dropped;
        }
        pos = close + 1;
    }
    out.append(text.substr(pos));
    // With nothing dropped the original part will do, and with nothing kept the result would have
    // no sheets. A missing relationships part ends here too, as no id can match. On this path the
    // original stays in the overlay.
    if (kept == 0 || dropped == 0) return std::nullopt;
    // Must follow the last use of `text`, which points into the erased entry; `out` holds its own
    // copy.
    entries.erase("xl/workbook.xml");  // the rewritten part is read in its place
    return out;
}

}  // namespace brevora::spreadsheet::repair
