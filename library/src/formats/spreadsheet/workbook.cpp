// Opening a workbook and reading its sheets with the reader's faults contained, and the package
// helpers the other spreadsheet readers share.
#include "formats/spreadsheet/workbook.h"

#include <fmt/format.h>

#include <new>

#include "formats/spreadsheet/reader/xlsb.h"
#include "formats/spreadsheet/repair.h"
#include "codecs/encoding/entities.h"
#include "codecs/xml_reader.h"

namespace brevora::spreadsheet {

namespace {

constexpr std::string_view OPEN_PANIC = "Failed to open workbook: malformed or unsupported spreadsheet (parser panic)";

// The match is exact: lower case and no leading dot. Any other extension gives nothing, and the
// caller then falls back to the message from detection.
std::optional<reader::Kind> kind_for_extension(std::string_view ext) {
    if (ext == "xlsx" || ext == "xlsm" || ext == "xltx" || ext == "xltm") return reader::Kind::Xlsx;
    if (ext == "xlsb") return reader::Kind::Xlsb;
    if (ext == "xls") return reader::Kind::Xls;
    if (ext == "ods") return reader::Kind::Ods;
    return std::nullopt;
}

constexpr std::string_view ODS_MIMETYPE = "application/vnd.oasis.opendocument.spreadsheet";

}  // namespace

// The input bytes are not changed: a repair is an overlay entry stored under the part's name. When
// nothing needs repair, or an "ods" input does not open as a zip archive, the package goes out
// without an overlay and the reader reports what is wrong.
reader::Package repaired_bytes(std::string_view bytes, std::string_view extension) {
    reader::Package p;
    p.bytes = bytes;
    if (extension == "ods") {
        auto opened = zip::Archive::open(bytes, p.budget_ref());
        if (!opened) return p;
        zip::Archive& archive = *(p.archive = std::make_shared<zip::Archive>(std::move(opened).value()));
        // Being listed is not enough, the entry must also open; a listed but unopenable one is
        // overlaid like a missing one.
        if (archive.find("mimetype") && archive.open_entry("mimetype")) return p;
        p.overlay.emplace("mimetype", std::string(ODS_MIMETYPE));
        return p;
    }
    if (auto part = repair::repair_ooxml_workbook_part(p)) p.overlay.emplace("xl/workbook.xml", std::move(*part));
    return p;
}

Result<reader::WorkbookPtr> open_spreadsheet_from_bytes(std::string_view bytes, std::string_view extension) {
    // Every exception inside the reader is contained here and printed nowhere, but for memory
    // exhaustion: that is the caller's to report, never a malformed workbook.
    std::optional<ChunkError> detect_error;
    try {
        // The repair runs inside the try as well, because it already parses the input and its
        // exceptions need the same containment. bad_alloc has to be caught before the catch-all,
        // or it would be reported as a malformed workbook.
        auto opened = reader::open_workbook(repaired_bytes(bytes, extension));
        if (opened) return std::move(opened).value();
        detect_error = std::move(opened).error();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return ChunkError{std::string(OPEN_PANIC)};
    }
    // The extension's own reader says what is wrong; the same containment covers it.
    try {
        // This second attempt only looks for a better message. If it fails, its error is returned;
        // if it succeeds, its workbook is dropped and the detection error is still reported below.
        // An extension without a kind, such as "csv", goes straight to that detection error. The
        // package is built again because the first one was handed to open_workbook.
        if (auto kind = kind_for_extension(extension)) {
            auto again = reader::open_as(*kind, repaired_bytes(bytes, extension));
            if (!again) return ChunkError{"Failed to open workbook: " + again.error().message};
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return ChunkError{std::string(OPEN_PANIC)};
    }
    return ChunkError{"Failed to open workbook: " + detect_error->message};
}

Result<CellGrid> read_worksheet_range(reader::Workbook& workbook, std::string_view sheet) {
    try {
        auto grid = workbook.grid(sheet);
        if (grid) return std::move(grid).value();
        return ChunkError{fmt::format("Failed to read sheet '{}': {}", std::string(sheet), grid.error().message)};
    } catch (const std::bad_alloc&) {
        throw;  // out of memory, a sheet is not skipped as unreadable: the whole call fails
    } catch (...) {
        return ChunkError{fmt::format(
            "Failed to read sheet '{}': malformed or unsupported spreadsheet data (parser panic)", std::string(sheet))};
    }
}

// Opening the entry first separates a missing one, which is a success holding nothing, from a
// damaged one, which is an error. Callers therefore test both the result and the optional inside
// it.
Result<std::optional<std::string>> read_zip_entry(zip::Archive& archive, std::string_view name) {
    auto stream = archive.open_entry(name);
    if (!stream) {
        if (stream.error().kind == zip::Error::Kind::NotFound) return std::optional<std::string>();
        return ChunkError{fmt::format("Failed to open '{}' in xlsx archive: {}", std::string(name), stream.error().message)};
    }
    auto data = archive.read(name);
    if (!data) return ChunkError{fmt::format("Failed to read '{}': {}", std::string(name), data.error().message)};
    return std::optional<std::string>(std::move(data).value());
}

// Each call loads the workbook parts anew; for several sheets of one archive keep a single
// SheetParts.
std::optional<std::string> resolve_sheet_part(zip::Archive& archive, std::string_view sheet) {
    return SheetParts(archive).resolve(sheet);
}

namespace {

// (first attribute value, second attribute value) of every `element` start or empty tag, matched
// by local name; stops quietly at the first XML error.
std::vector<std::pair<std::string, std::string>> attribute_pairs(std::string_view xml, std::string_view element,
                                                                 std::string_view first, std::string_view second,
                                                                 bool local_attributes) {
    std::vector<std::pair<std::string, std::string>> out;
    xml::Reader r(xml);
    xml::Event ev;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind != xml::EventKind::Start && ev.kind != xml::EventKind::Empty) continue;
        if (xml::local_name(ev.name) != element) continue;
        std::string a, b;
        for (const xml::Attribute& at : ev.attributes()) {
            if (!at.ok()) continue;
            // With local names the prefix is ignored, so <sheet name="A" sheetId="1" r:id="rId1"/>
            // gives ("A", "rId1"): "r:id" matches "id" while "sheetId" does not.
            std::string_view key = local_attributes ? xml::local_name(at.name) : at.name;
            // Values are decoded before they are stored, so a sheet written as "A&amp;B" is found
            // under the name "A&B".
            if (key == first) a = encoding::decode_attr_value(at.value);
            else if (key == second) b = encoding::decode_attr_value(at.value);
        }
        // A tag lacking one of the attributes still gives a pair, with an empty string in its
        // place; resolve passes over such pairs.
        out.emplace_back(std::move(a), std::move(b));
    }
    return out;
}

}  // namespace

std::optional<std::string> SheetParts::resolve(std::string_view sheet) {
    if (!loaded_) {
        // Set before reading, so a failed load is not tried again: the lists stay empty and every
        // later lookup gives nothing.
        loaded_ = true;
        auto wb = read_zip_entry(archive_, "xl/workbook.xml");
        // Three cases: the part is there, it is missing (the branch below tries the binary
        // workbook), or it cannot be read, in which case neither branch runs. The lists are filled
        // only when both the workbook and its relationships were read.
        if (wb && *wb) {
            auto rels = read_zip_entry(archive_, "xl/_rels/workbook.xml.rels");
            if (rels && *rels) {
                sheet_ids_ = attribute_pairs(**wb, "sheet", "name", "id", true);
                targets_ = attribute_pairs(**rels, "Relationship", "Id", "Target", false);
            }
        } else if (wb) {
            // A binary workbook: its sheet records give the relationship ids, so a package whose
            // part numbers do not follow the sheet order still finds each sheet's own part.
            auto bin = read_zip_entry(archive_, "xl/workbook.bin");
            auto rels = read_zip_entry(archive_, "xl/_rels/workbook.bin.rels");
            if (bin && *bin && rels && *rels) {
                sheet_ids_ = reader::xlsb_sheet_records(**bin);
                targets_ = attribute_pairs(**rels, "Relationship", "Id", "Target", false);
            }
        }
    }
    const std::string* rel_id = nullptr;
    // The first entry with this name and a non-empty id wins; the target search below works the
    // same way.
    for (const auto& [name, id] : sheet_ids_)
        if (name == sheet && !id.empty()) {
            rel_id = &id;
            break;
        }
    if (!rel_id) return std::nullopt;
    const std::string* target = nullptr;
    for (const auto& [id, t] : targets_)
        if (id == *rel_id && !t.empty()) {
            target = &t;
            break;
        }
    if (!target) return std::nullopt;
    std::string_view rest = *target;
    for (;;) {
        // Loops because prefixes can follow one another: "/xl/worksheets/sheet1.xml" loses "/",
        // then "xl/", and ends as "worksheets/sheet1.xml". A target already relative to "xl/" is
        // returned as it is.
        if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
        else if (rest.substr(0, 3) == "xl/") rest.remove_prefix(3);
        else break;
    }
    return std::string(rest);
}

void stamp_skipped_sheets(RecordList& records, const std::vector<std::string>& skipped) {
    for (ChunkRecordInput& r : records) {
        if (!r.metadata.is_object()) continue;
        // Built anew for each record because it is moved into the metadata. With no skipped sheets
        // the key is still set, to an empty array.
        Json list = Json::array();
        for (const std::string& s : skipped) list.push_back(s);
        r.metadata.set(MetaKey::skipped_sheets, MetaValue(std::move(list)));
    }
}

}  // namespace brevora::spreadsheet
