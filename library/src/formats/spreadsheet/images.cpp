#include "formats/spreadsheet/images.h"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "base/file_io.h"
#include "codecs/opc/alternate_content.h"
#include "codecs/opc/part_names.h"
#include "codecs/opc/rels.h"
#include "formats/spreadsheet/workbook.h"
#include "codecs/image_naming.h"
#include "codecs/encoding/encoding.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"
#include "codecs/zip_archive.h"

namespace brevora::spreadsheet::images {

namespace {

using xml::EventKind;

// Picture entries of one call: each entry is read and named once, however many placements share
// it, and each name enters the caller's list once.
class PictureShelf {
public:
    PictureShelf(zip::Archive& archive, ImageList& images) : archive_(archive), images_(images) {
        for (const NamedImage& img : images_) listed_.insert(img.name);
    }

    // The name of the picture stored at `entry`; none when the entry is missing, unreadable,
    // larger than XLSX_PICTURE_MAX_BYTES or not of a supported kind.
    const std::optional<std::string>& name_of(const std::string& entry) {
        auto found = by_entry_.find(entry);
        if (found != by_entry_.end()) return found->second;
        std::optional<std::string> name;
        // The extension decides before anything is inflated: other kinds are dropped unread.
        if (image_naming::name_for_path({}, entry)) {
            auto bytes = archive_.read(entry, limits::XLSX_PICTURE_MAX_BYTES);
            if (bytes) {
                name = image_hash_name(*bytes, entry);
                if (name && listed_.insert(*name).second) images_.push_back(NamedImage{*name, std::move(bytes).value()});
            }
        }
        return by_entry_.emplace(entry, std::move(name)).first->second;
    }

    // Appends a placement unless the call already holds XLSX_PICTURE_MAX_PLACEMENTS.
    static void place(std::vector<SheetImageInfo>& out, std::string_view sheet, std::string name,
                      std::optional<std::string> alt, size_t index) {
        if (out.size() >= limits::XLSX_PICTURE_MAX_PLACEMENTS) return;
        // Texts come from attributes and unknown references as written: malformed UTF-8 becomes
        // U+FFFD like cell text, so every metadata string reaches the caller valid.
        if (alt && !encoding::is_valid_utf8(*alt)) alt = encoding::decode_utf8_lossy(*alt);
        std::string sheet_name = encoding::is_valid_utf8(sheet) ? std::string(sheet) : encoding::decode_utf8_lossy(sheet);
        out.push_back(SheetImageInfo{std::move(sheet_name), std::move(name), std::move(alt), index});
    }

private:
    zip::Archive& archive_;
    ImageList& images_;
    std::unordered_map<std::string, std::optional<std::string>> by_entry_;
    std::unordered_set<std::string> listed_;
};

// A drawing's or sheet's relationships, attributes by local name (a later one replaces an earlier);
// false when the part is not well-formed: relationship parts count whole or not at all.
template <typename F>
bool for_each_relationship(ByteView rels, F&& each) {
    return opc::for_each_relationship(rels, each, opc::RepeatedAttribute::Last, SIZE_MAX, opc::AttributeNames::Local);
}

// Id -> picture part of a drawing's relationships; a later Id replaces an earlier one. External
// targets resolve to names the package does not hold and drop out when read.
std::unordered_map<std::string, std::string> image_relationships(ByteView rels, std::string_view base_dir) {
    std::unordered_map<std::string, std::string> map;
    const bool whole = for_each_relationship(rels, [&](opc::Relationship& rel) {
        if (!rel.type || !rel.type->ends_with("/image") || !rel.id || rel.id->empty() || !rel.target || rel.target->empty())
            return;
        map.insert_or_assign(std::move(*rel.id), resolve_relative_path(base_dir, *rel.target));
    });
    if (!whole) map.clear();
    return map;
}

// A value of a drawing attribute: lossy UTF-8, trimmed.
std::string trimmed_lossy(std::string_view raw) {
    return std::string(unicode::trim(encoding::decode_utf8_lossy(raw)));
}

bool is_generic_picture_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    for (std::string_view prefix : {"picture ", "image ", "graphic ", "content placeholder"})
        if (std::string_view(lower).starts_with(prefix)) return true;
    return false;
}

struct PicturePair {
    std::optional<std::string> embed;
    std::optional<std::string> alt;
};

// Walks a drawing part, one pair per closed picture element. Both branches of an alternate-content
// block describe one picture: the first Choice is read, and the Fallback only when that Choice
// gave no picture; other branches are skipped. A reader error ends the walk with what was closed.
class DrawingWalk {
public:
    std::vector<PicturePair> run(xml::Reader& reader) {
        xml::Event ev;
        while (reader.next(ev) && ev.kind != EventKind::Eof) {
            const size_t depth = reader.depth();
            if (alternates_.skipping(ev, depth)) continue;
            if (ev.kind == EventKind::Start) start(ev, depth);
            else if (ev.kind == EventKind::Empty) empty(ev);
            else if (ev.kind == EventKind::End) end(xml::local_name(ev.name), depth);
        }
        return std::move(pairs_);
    }

private:
    void start(const xml::Event& ev, size_t depth) {
        const std::string_view name = xml::local_name(ev.name);
        if (alternates_.start(name, depth, pairs_.size())) return;
        if (name == "pic") {
            in_pic_ = true;
            embed_.reset();
            alt_.reset();
            return;
        }
        empty(ev);
    }

    void empty(const xml::Event& ev) {
        if (!in_pic_) return;
        const std::string_view name = xml::local_name(ev.name);
        if (name == "blip") {
            for (const xml::Attribute& a : ev.attributes()) {
                if (!a.ok() || xml::local_name(a.name) != "embed") continue;
                std::string id = trimmed_lossy(a.value);
                if (!id.empty()) embed_ = std::move(id);
                break;
            }
        } else if (name == "cNvPr" && !alt_) {
            std::optional<std::string> descr, shown;
            for (const xml::Attribute& a : ev.attributes()) {
                if (!a.ok()) continue;
                const std::string_view local = xml::local_name(a.name);
                if (local != "descr" && local != "name") continue;
                // Decoded like every other attribute value: "Q&amp;A" is the text "Q&A".
                std::string value(unicode::trim(encoding::decode_attr_value(a.value)));
                if (value.empty()) continue;
                (local == "descr" ? descr : shown) = std::move(value);
            }
            if (descr) alt_ = std::move(descr);
            else if (shown && !is_generic_picture_name(*shown)) alt_ = std::move(shown);
        }
    }

    void end(std::string_view name, size_t depth) {
        if (alternates_.end(name, depth, pairs_.size())) return;
        if (name == "pic" && in_pic_) {
            pairs_.push_back(PicturePair{std::move(embed_), std::move(alt_)});
            in_pic_ = false;
            embed_.reset();
            alt_.reset();
        }
    }

    std::vector<PicturePair> pairs_;
    opc::AlternateContent alternates_;
    bool in_pic_ = false;
    std::optional<std::string> embed_;
    std::optional<std::string> alt_;
};

// The sheet's relationships part and the folder its targets resolve against.
struct SheetRels {
    std::optional<std::string> bytes;
    std::string folder;
};

SheetRels sheet_relationships(zip::Archive& archive, std::string_view sheet, size_t index) {
    if (auto part = spreadsheet::resolve_sheet_part(archive, sheet)) {
        const std::string full = resolve_relative_path("xl", *part);
        return {archive.try_read(opc::rels_part_name(full)),
                std::string(opc::part_directory(full))};
    }
    // Untraceable sheets fall back on the names that xlsx and xlsb packages give sheet N.
    SheetRels rels{archive.try_read(fmt::format("xl/worksheets/_rels/sheet{}.xml.rels", index + 1)),
                   "xl/worksheets"};
    if (!rels.bytes)
        rels.bytes = archive.try_read(fmt::format("xl/worksheets/_rels/sheet{}.bin.rels", index + 1));
    return rels;
}

// The pictures of one drawing part, as placements of sheet `index`.
void collect_drawing(zip::Archive& archive, PictureShelf& shelf, const std::string& drawing, std::string_view sheet,
                     size_t index, std::vector<SheetImageInfo>& out) {
    const std::string_view folder = opc::part_directory(drawing);
    if (drawing.size() == folder.size() || drawing.back() == '/') return;  // no file name
    auto rels = archive.try_read(opc::rels_part_name(drawing));
    if (!rels) return;
    const auto map = image_relationships(*rels, folder);
    if (map.empty()) return;
    auto stream = archive.open_entry(drawing);
    if (!stream) return;
    xml::Reader reader(*stream);
    for (PicturePair& pair : DrawingWalk().run(reader)) {
        if (!pair.embed) continue;
        auto target = map.find(*pair.embed);
        if (target == map.end()) continue;
        const std::optional<std::string>& name = shelf.name_of(target->second);
        if (name) PictureShelf::place(out, sheet, *name, std::move(pair.alt), index);
    }
}

// ---- OpenDocument ------------------------------------------------------------------------------

struct OdsImageRef {
    std::string sheet_name;
    std::string href;
    std::optional<std::string> alt_text;
    size_t sheet_index = 0;
};

bool is_generic_frame_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    for (std::string_view prefix : {"image ", "picture ", "graphic ", "object ", "shape "})
        if (std::string_view(lower).starts_with(prefix)) return true;
    return false;
}

std::optional<std::string> attr_value(const xml::Event& ev, std::string_view local) {
    std::optional<std::string> value;
    for (const xml::Attribute& a : ev.attributes())
        if (a.ok() && xml::local_name(a.name) == local) value = encoding::decode_attr_value(a.value);
    return value;
}

// Notes the draw:image references of content.xml. A frame's pictures take its alternative text as
// it stands when the frame ends, so a title or description written after the draw:image counts.
class OdsWalk {
public:
    explicit OdsWalk(const std::vector<std::string>& sheet_names) : names_(sheet_names) {
        for (size_t i = 0; i < names_.size(); ++i) first_index_.emplace(names_[i], i);
    }

    std::vector<OdsImageRef> run(ByteView content) {
        xml::Reader reader(content);
        xml::Event ev;
        while (reader.next(ev) && ev.kind != EventKind::Eof) {
            switch (ev.kind) {
                case EventKind::Start: open(ev); break;
                case EventKind::Empty:  // a start and its end at once
                    open(ev);
                    close(xml::local_name(ev.name));
                    break;
                case EventKind::End: close(xml::local_name(ev.name)); break;
                case EventKind::Text:
                    if (in_frame_ && target_) text_ += encoding::decode_utf8_lossy(ev.content);
                    break;
                case EventKind::Reference:
                    if (in_frame_ && target_) text_ += encoding::resolve_entity(ev.name);
                    break;
                default: break;
            }
        }
        settle_pending();
        return std::move(refs_);
    }

private:
    void open(const xml::Event& ev) {
        const std::string_view name = xml::local_name(ev.name);
        if (name == "table") {
            const std::string table = attr_value(ev, "name").value_or("");
            auto found = first_index_.find(table);
            sheet_index_ = found != first_index_.end() ? found->second : tables_;
            if (!table.empty()) sheet_name_ = table;
            else sheet_name_ = tables_ < names_.size() ? names_[tables_] : std::string();
            ++tables_;
        } else if (name == "frame") {
            // Frames do not nest their state: an inner frame settles what the outer one noted.
            settle_pending();
            alt_.reset();
            if (auto frame_name = attr_value(ev, "name")) {
                const std::string_view trimmed = unicode::trim(*frame_name);
                if (!trimmed.empty() && !is_generic_frame_name(trimmed)) alt_ = std::move(frame_name);
            }
            in_frame_ = true;
        } else if (name == "image" && in_frame_) {
            std::string href = attr_value(ev, "href").value_or("");
            if (!href.empty()) {
                pending_.push_back(refs_.size());
                refs_.push_back(OdsImageRef{sheet_name_, std::move(href), std::nullopt, sheet_index_});
            }
        } else if ((name == "title" || name == "desc") && in_frame_) {
            target_ = true;
            text_.clear();
        }
    }

    void close(std::string_view name) {
        if (name == "title" || name == "desc") {
            if (target_) {
                const std::string_view trimmed = unicode::trim(text_);
                if (!trimmed.empty()) alt_ = std::string(trimmed);
            }
            target_ = false;
        } else if (name == "frame") {
            settle_pending();
            alt_.reset();
            in_frame_ = false;
        }
    }

    void settle_pending() {
        for (size_t i : pending_) refs_[i].alt_text = alt_;
        pending_.clear();
    }

    const std::vector<std::string>& names_;
    std::unordered_map<std::string, size_t> first_index_;
    std::vector<OdsImageRef> refs_;
    std::vector<size_t> pending_;  // references of the open frame, waiting for its final text
    std::string sheet_name_;
    size_t sheet_index_ = 0;
    size_t tables_ = 0;
    bool in_frame_ = false;
    bool target_ = false;
    std::string text_;
    std::optional<std::string> alt_;
};

}  // namespace

std::string resolve_relative_path(std::string_view base_dir, std::string_view target) {
    return opc::resolve_relative_path(base_dir, target);
}

std::optional<std::string> image_hash_name(ByteView bytes, std::string_view path) {
    return image_naming::name_for_path(bytes, ascii_lower(path));
}

std::vector<std::string> drawing_targets_from_rels(ByteView rels, std::string_view base_dir) {
    std::vector<std::string> out;
    const bool whole = for_each_relationship(rels, [&](const opc::Relationship& rel) {
        if (rel.type && rel.type->ends_with("/drawing") && rel.target && !rel.target->empty())
            out.push_back(resolve_relative_path(base_dir, *rel.target));
    });
    if (!whole) out.clear();
    return out;
}

namespace {

// The pictures `place` finds over the package's archive, in its order; none when the bytes are no
// ZIP archive.
template <typename Place>
std::vector<SheetImageInfo> placed_pictures(ByteView bytes, ImageList& images, Place&& place) {
    std::vector<SheetImageInfo> out;
    auto budget = zip::DecompressionBudget::for_package(bytes.size());
    auto archive = zip::Archive::open(bytes, budget, zip::Names::Parts);
    if (!archive) return out;
    PictureShelf shelf(*archive, images);
    place(*archive, shelf, out);
    return out;
}

}  // namespace

std::vector<SheetImageInfo> collect_all_sheet_images(ByteView bytes, const std::vector<std::string>& sheet_names,
                                                     ImageList& images) {
    return placed_pictures(bytes, images, [&](zip::Archive& archive, PictureShelf& shelf, auto& out) {
        for (size_t i = 0; i < sheet_names.size(); ++i) {
            const SheetRels rels = sheet_relationships(archive, sheet_names[i], i);
            if (!rels.bytes) continue;
            for (const std::string& drawing : drawing_targets_from_rels(*rels.bytes, rels.folder))
                collect_drawing(archive, shelf, drawing, sheet_names[i], i, out);
        }
    });
}

std::vector<SheetImageInfo> collect_all_ods_images(ByteView bytes, const std::vector<std::string>& sheet_names,
                                                   ImageList& images) {
    return placed_pictures(bytes, images, [&](zip::Archive& archive, PictureShelf& shelf, auto& out) {
        auto content = archive.try_read("content.xml");
        if (!content) return;
        for (OdsImageRef& ref : OdsWalk(sheet_names).run(*content)) {
            const std::optional<std::string>& name = shelf.name_of(ref.href);
            if (name) PictureShelf::place(out, ref.sheet_name, *name, std::move(ref.alt_text), ref.sheet_index);
        }
    });
}

ChunkList picture_chunks(const std::vector<SheetImageInfo>& placed) {
    ChunkList out;
    out.reserve(placed.size());
    for (const SheetImageInfo& p : placed) {
        Meta meta = std::move(Meta::object(4)
                                  .add(MetaKey::sheet_name, p.sheet_name)
                                  .add(MetaKey::sheet_index, static_cast<uint64_t>(p.sheet_index))
                                  .add(MetaKey::image_name, p.image_name)
                                  .add(MetaKey::alt_text, p.alt_text));
        out.push_back(Chunk{p.image_name, "image", std::move(meta)});
    }
    return out;
}

}  // namespace brevora::spreadsheet::images
