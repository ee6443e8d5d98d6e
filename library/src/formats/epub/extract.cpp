/*
 * Turns a parsed package into what the entry points return: text records, one Markdown string,
 * picture chunks and picture bytes. Both text paths walk the spine in order under two limits, the
 * caller's budget for scanned blocks and a local one for output, scaled by the chapters' size.
 * Passing either limit fails the whole call, with no partial result. The picture functions only
 * read the package's image list and share one naming function, so their results line up index by
 * index.
 */
#include "formats/epub/extract.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "formats/html/html.h"
#include "modes/dialects.h"
#include "base/output_budget.h"
#include "codecs/image_naming.h"
#include "codecs/unicode.h"
#include "modes/meta_object.h"

namespace brevora::epub::extract {

namespace {

// The chapter's records in the call's mode (the book's entry points took only the document modes).
Result<RecordList> build(std::string_view bytes, const modes::ModeParams& params, OutputBudget& blocks) {
    return modes::html_records(bytes, params, &blocks);
}

// The call's output budget, scaled by the chapters' bytes: a chapter the spine lists many times
// counts once, as the archive inflated it once.
OutputBudget budget_for(const package::EpubPackage& pkg) {
    // Compares buffer addresses, not text: one 100-byte buffer listed twice plus a 50-byte one
    // gives 150, while two separate buffers with equal text both count.
    std::unordered_set<const std::string*> seen;  // chapters by their shared bytes
    uint64_t inflated = 0;
    for (const package::EpubDoc& doc : pkg.spine)
        if (seen.insert(doc.data.get()).second) inflated += doc.bytes().size();
    return OutputBudget(inflated);
}

}  // namespace

// The 15 matches the keys added below, and the 2 those of a toc entry; change the number along
// with the keys.
Json doc_metadata(const package::EpubPackage& pkg) {
    Json toc = Json::array();
    for (const auto& [title, href] : pkg.toc)
        toc.push_back(std::move(modes::MetaObject(2).add("title", title).add("href", href)).take());
    return std::move(modes::MetaObject(15)
                         .add("source_type", "epub")
                         .add("title", json_optional(pkg.title))
                         .add("language", json_optional(pkg.language))
                         .add("creator", json_optional(pkg.creator))
                         .add("identifier", json_optional(pkg.identifier))
                         .add("epub_version", json_optional(pkg.version))
                         .add("spine_count", static_cast<uint64_t>(pkg.spine.size()))
                         .add("skipped_spine_items", json_strings(pkg.skipped))
                         .add("creators", json_strings(pkg.creators))
                         .add("identifiers", json_strings(pkg.identifiers))
                         .add("publishers", json_strings(pkg.publishers))
                         .add("contributors", json_strings(pkg.contributors))
                         .add("subjects", json_strings(pkg.subjects))
                         .add("languages", json_strings(pkg.languages))
                         .add("toc", std::move(toc)))
        .take();
}

Result<RecordList> chunk_package(const package::EpubPackage& pkg, const modes::ModeParams& params,
                                 OutputBudget& blocks) {
    // Built once, before the loop, and shared by the records, so a long table of contents is not
    // rebuilt for each one.
    const SharedDocument meta = share_document(doc_metadata(pkg));
    RecordList out;
    OutputBudget budget = budget_for(pkg);
    for (size_t i = 0; i < pkg.spine.size(); ++i) {
        const package::EpubDoc& doc = pkg.spine[i];
        auto records = build(doc.bytes(), params, blocks);
        // Tested before the builder's own result, so running out of blocks gives the budget's
        // error and not one worded as a spine item failure.
        if (blocks.used() > blocks.limit()) return blocks.error();
        if (!records)
            return ChunkError::parse(fmt::format("spine item {} ({}): {}", i, doc.href, records.error().message));
        uint64_t text_bytes = 0;
        // The chapter's whole cost is charged before any of its records moves to the output.
        for (const ChunkRecordInput& r : *records) text_bytes += r.content.size();
        if (!budget.take_records(records->size(), text_bytes)) return budget.error();
        // With size and capacity both 10 and 3 new records, this reserves 20, not 13. Reserving
        // the exact size would reallocate and move all earlier records for nearly every chapter.
        if (out.capacity() < out.size() + records->size())
            out.reserve(std::max(out.size() + records->size(), 2 * out.capacity()));  // still geometric
        for (ChunkRecordInput& r : *records) {
            // A record whose metadata is not an object is still returned, just without the book's
            // keys.
            if (r.metadata.is_object()) {
                // Room for the three keys at once: the builders size their entries exactly.
                r.metadata.entries().reserve(r.metadata.size() + 3);
                set_document(r, meta);
                // Counts positions in pkg.spine, which leaves out skipped and repeated entries: if
                // the second of four itemrefs was skipped, the third gets index 1.
                r.metadata.set(MetaKey::spine_index, static_cast<uint64_t>(i));
                r.metadata.set(MetaKey::href, doc.href);
                r.metadata.set(MetaKey::is_navigation, doc.is_navigation);
            }
            out.push_back(std::move(r));
        }
    }
    return out;
}

Result<std::string> package_to_markdown(const package::EpubPackage& pkg, OutputBudget& blocks) {
    OutputBudget budget = budget_for(pkg);
    std::string out;
    auto add = [&](std::string_view part) {
        // The 7 is the length of the rule separator, 2 + 3 + 2 characters. It is charged for the
        // first part too, which gets no separator, so a 5-byte title costs 12.
        if (!budget.take(part.size() + 7)) return false;
        if (!out.empty()) out += "\n\n---\n\n";
        out += part;
        return true;
    };
    if (pkg.title && !add(fmt::format("# {}", *pkg.title))) return budget.error();
    for (const package::EpubDoc& doc : pkg.spine) {
        // Must stay a named string, since the trimmed part below is a view into it.
        const std::string md = html::to_markdown_counted(doc.bytes(), blocks);
        if (blocks.used() > blocks.limit()) return blocks.error();
        std::string_view part = unicode::trim(md);
        // A chapter that trims to nothing is passed over, so it leaves no stray rule between its
        // neighbours.
        if (!part.empty() && !add(part)) return budget.error();
    }
    return std::string(unicode::trim(out));
}

// "images/a.png" and "notes/a.png" both give "a.png" before the name is made safe, so a name does
// not identify a picture.
std::string picture_name(std::string_view path) {
    size_t slash = path.rfind('/');
    return image_naming::safe_file_name(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

ChunkList picture_chunks(const package::EpubPackage& pkg) {
    ChunkList out;
    out.reserve(pkg.images.size());
    for (const auto& img : pkg.images) {
        std::string name = picture_name(img.path);
        // Keeps the full archive path as href, which tells apart pictures sharing a name. The name
        // is copied here first, because the next line moves it into the chunk.
        Meta meta = std::move(Meta::object(2).add(MetaKey::image_name, name).add(MetaKey::href, img.path));
        out.push_back(Chunk{std::move(name), "image", std::move(meta)});
    }
    return out;
}

ImageList picture_list(const package::EpubPackage& pkg) {
    ImageList out;
    out.reserve(pkg.images.size());
    // Copies the bytes out of the package's shared buffer, so the list stays valid after the
    // package is gone.
    for (const auto& img : pkg.images) out.push_back(NamedImage{picture_name(img.path), std::string(img.bytes())});
    return out;
}

}  // namespace brevora::epub::extract
