// OOXML workbooks (.xlsx, .xlsm, .xltx, .xltm): xl/workbook.xml and its relationships at open;
// styles and shared strings at the first sheet read; each sheet part streamed, never inflated whole.
#include "formats/spreadsheet/reader/ooxml_parts.h"

namespace brevora::spreadsheet::reader {

namespace ooxml {

namespace {

const std::string PREFIX(error_prefix(Kind::Xlsx));

}  // namespace

ChunkError fail(std::string detail) { return ChunkError{PREFIX + encoding::decode_utf8_lossy(detail)}; }

std::string decoded(std::string_view raw) { return encoding::decode_attr_value(raw); }

OutputBudget text_budget(const Package& package) { return OutputBudget(package.bytes.size()); }

ChunkError over_budget(const std::string& part, const OutputBudget& budget) {
    return fail(fmt::format("{}: {}", part, budget.message()));
}

namespace {

// Workbook part: sheet elements (every one, hidden included) and the 1904 flag.
std::optional<ChunkError> parse_workbook_part(std::string_view text, OoxmlWorkbook& wb) {
    xml::Reader r(text);
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
        std::string_view local = xml::local_name(ev.name);
        if (local == "sheet") {
            SheetEntry s;
            for (const xml::Attribute& a : ev.attributes()) {
                if (!a.ok()) continue;
                std::string_view ln = xml::local_name(a.name);
                if (ln == "name") s.name = decoded(a.value);
                else if (ln == "id") s.rel_id = decoded(a.value);
            }
            wb.sheets.push_back(std::move(s));
        } else if (local == "workbookPr") {
            auto v = xml::attribute_value(ev.attributes(), "date1904");
            if (v) wb.date1904 = *v == "1" || *v == "true";
        }
    }
    if (const xml::Error* e = r.error()) return fail("xl/workbook.xml: " + e->describe());
    return std::nullopt;
}

}  // namespace

// A part past the text budget; one that even declares more than the decompression budget had
// left is the bomb it says.
ChunkError OoxmlWorkbook::too_much_text(const std::string& part, uint64_t room) {
    zip::Archive& zip = archive->archive();
    const std::optional<size_t> index = zip.find(part);
    if (index && zip.info(*index).size > room) return fail(part + ": " + package->budget_ref().exceeded_message());
    return over_budget(part, text_budget(*package));
}

}  // namespace ooxml

Result<WorkbookPtr> open_ooxml(Package package) {
    auto opened = open_zip_workbook(std::move(package), Kind::Xlsx, "xl/workbook.xml");
    if (!opened) return opened.error();
    auto wb = std::make_unique<ooxml::OoxmlWorkbook>();
    wb->adopt(*opened);
    if (auto err = ooxml::parse_workbook_part(opened->workbook_part, *wb)) return *err;
    wb->read_rels("xl/_rels/workbook.xml.rels");
    wb->list_sheets();
    return WorkbookPtr(std::move(wb));
}

}  // namespace brevora::spreadsheet::reader
