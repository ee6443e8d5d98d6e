/*
 * Turns a Word package into Markdown. The body is parsed into blocks, the side parts are read once
 * into AuxParts, and one Renderer then takes the blocks in document order. It carries state from
 * block to block: the list counters, whether a list is open, the notes met so far and the names of
 * pictures already looked up. Its finish step has to come last, since it appends the collected
 * notes, tidies the blank lines and puts the page headers on top.
 */
#include "formats/docx/to_markdown.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/core_limits.h"
#include "codecs/encoding/entities.h"
#include "formats/docx/block_api.h"
#include "formats/docx/walker/alternate.h"
#include "formats/docx/xml_text.h"
#include "codecs/encoding/encoding.h"
#include "codecs/opc/rels.h"
#include "codecs/unicode.h"
#include "codecs/xml_reader.h"
#include "text/markdown_escape.h"

namespace brevora::docx::markdown {

namespace {

// Bytes that are not valid UTF-8 are decoded lossily, so a damaged attribute still gives a string.
std::string lossy_trimmed(std::string_view raw) {
    std::string s = encoding::is_valid_utf8(raw) ? std::string(raw) : encoding::decode_utf8_lossy(raw);
    return std::string(unicode::trim(s));
}

std::optional<uint32_t> attr_number(const xml::Event& ev, std::string_view local) {
    auto raw = xml::attribute_value(ev.attributes(), local);
    uint64_t n = 0;
    // The 32-bit limit is passed to the parser, so the cast loses nothing; a rejected value counts
    // the same as a missing attribute.
    if (raw && parse_unsigned(lossy_trimmed(*raw), UINT32_MAX, n)) return static_cast<uint32_t>(n);
    return std::nullopt;
}

std::optional<std::string> attr_string(const xml::Event& ev, std::string_view local) {
    auto raw = xml::attribute_value(ev.attributes(), local);
    if (!raw) return std::nullopt;
    return lossy_trimmed(*raw);
}

struct RelsScan {
    std::unordered_map<std::string, std::string> hyperlinks;
    std::vector<std::string> header_paths;
};

// Collects link targets and header paths in one pass over the relationships. When an id comes
// twice, the later link target replaces the earlier one.
RelsScan scan_relationships(std::string_view text) {
    RelsScan out;
    auto visit = [&](const opc::Relationship& r) {
        const std::string id = r.id.value_or(""), type = r.type.value_or(""), target = r.target.value_or("");
        const bool external = r.target_mode == "External";
        // Links inside the document are not marked External and are left out, so their text later
        // stays plain.
        if (type.find("hyperlink") != std::string::npos && external && !id.empty() && !target.empty()) {
            out.hyperlinks[id] = target;
        } else if (type.size() >= 7 && type.compare(type.size() - 7, 7, "/header") == 0 && !target.empty()) {
            // Targets are relative to the folder of the main part: "header1.xml" becomes
            // "word/header1.xml", while one that already starts with "word/" is kept.
            std::string path = target.compare(0, 5, "word/") == 0 ? target : "word/" + target;
            if (std::find(out.header_paths.begin(), out.header_paths.end(), path) == out.header_paths.end())
                out.header_paths.push_back(std::move(path));
        }
    };
    opc::for_each_relationship(text, visit, opc::RepeatedAttribute::Last, limits::DOCX_MAX_RELATIONSHIPS);
    return out;
}

// Joins the text inside "t" elements with single spaces. Each text event and each resolved entity
// is trimmed as a piece of its own, and blank or invalid pieces are dropped.
std::string header_text(std::string_view part) {
    // A text box is written twice, as a drawing and as its older fallback: one of them is read.
    const std::string text = walker::without_unread_branches(part);
    xml::Reader reader(text);
    xml::Event ev;
    std::string out;
    bool in_text = false;
    auto add = [&](std::string_view raw) {
        if (!encoding::is_valid_utf8(raw)) return;
        std::string_view piece = unicode::trim(raw);
        if (piece.empty()) return;
        if (!out.empty()) out.push_back(' ');
        out.append(piece);
    };
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        if (ev.kind == xml::EventKind::Start && xml::local_name(ev.name) == "t") in_text = true;
        else if (ev.kind == xml::EventKind::End && xml::local_name(ev.name) == "t") in_text = false;
        else if (in_text && ev.kind == xml::EventKind::Text) add(ev.content);
        else if (in_text && ev.kind == xml::EventKind::Reference && encoding::is_valid_utf8(ev.name))
            add(encoding::resolve_entity(ev.name));
    }
    return std::string(unicode::trim(out));
}

}  // namespace

// A list number points to an abstract definition, and the definition's level 0 holds the format.
// The two are gathered in separate maps and joined after the loop, so their order in the part does
// not matter. With "decimal" in definition 3 and list 5 pointing to 3, the result holds 5 -> true.
std::unordered_map<uint32_t, bool> parse_numbering_xml(std::string_view xml_text) {
    std::optional<uint32_t> abstract_id, num_id;
    bool numbered = false, in_level0 = false, in_num = false;
    std::unordered_map<uint32_t, bool> abstract_flags;
    std::unordered_map<uint32_t, uint32_t> num_to_abstract;
    xml::Reader reader(xml_text);
    xml::Event ev;
    while (reader.next(ev) && ev.kind != xml::EventKind::Eof) {
        const bool open = ev.kind == xml::EventKind::Start || ev.kind == xml::EventKind::Empty;
        const bool close = ev.kind == xml::EventKind::End;
        if (!open && !close) continue;
        const std::string_view local = xml::local_name(ev.name);
        if (open) {
            if (local == "abstractNum") {
                abstract_id = attr_number(ev, "abstractNumId");
                // Reset for each definition, so one without a level 0 format counts as bullets
                // instead of taking over the previous answer.
                numbered = in_level0 = false;
            } else if (local == "lvl") {
                // A level without an "ilvl" attribute compares unequal to "0" and is passed over.
                in_level0 = attr_string(ev, "ilvl") == std::optional<std::string>("0");
            } else if (local == "numFmt" && in_level0) {
                if (auto v = attr_string(ev, "val")) numbered = *v != "bullet" && *v != "none";
            } else if (local == "num") {
                num_id = attr_number(ev, "numId");
                // Set only when the id could be read, which the dereference of num_id below relies
                // on.
                in_num = num_id.has_value();
            } else if (local == "abstractNumId" && in_num) {
                if (auto v = attr_number(ev, "val")) num_to_abstract[*num_id] = *v;
            }
        }
        // An empty element also ends at once.
        if (close || ev.kind == xml::EventKind::Empty) {
            if (local == "lvl") in_level0 = false;
            else if (local == "abstractNum") {
                // Stored at the closing tag, because the format is found among the definition's
                // children.
                if (abstract_id) abstract_flags[*abstract_id] = numbered;
                abstract_id.reset();
                in_level0 = false;
            } else if (local == "num") in_num = false;
        }
    }
    std::unordered_map<uint32_t, bool> out;
    for (const auto& [num, abs] : num_to_abstract) {
        auto it = abstract_flags.find(abs);
        // A list whose definition is unknown is entered as false rather than left out, so the
        // renderer takes it as bullets and does not turn to the style name.
        out[num] = it != abstract_flags.end() && it->second;
    }
    return out;
}

// A read failure in one of the four fixed parts ends the call with that error, while a part that
// yields no text leaves its field empty.
Result<AuxParts> read_aux(zip::Archive& archive) {
    const uint64_t cap = limits::DOCX_SIDE_PART_MAX_BYTES;
    PartText foot = read_zip_entry(archive, "word/footnotes.xml", cap);
    if (!foot) return std::move(foot).error();
    PartText end = read_zip_entry(archive, "word/endnotes.xml", cap);
    if (!end) return std::move(end).error();
    PartText numbering = read_zip_entry(archive, "word/numbering.xml", cap);
    if (!numbering) return std::move(numbering).error();
    PartText rels = read_zip_entry(archive, "word/_rels/document.xml.rels", cap);
    if (!rels) return std::move(rels).error();
    AuxParts aux;
    if (*foot) aux.footnotes = extract_notes_map(**foot, "footnote");
    if (*end) aux.endnotes = extract_notes_map(**end, "endnote");
    if (*numbering) aux.numbering = parse_numbering_xml(**numbering);
    std::vector<std::string> header_paths;
    if (*rels) {
        RelsScan scan = scan_relationships(**rels);
        aux.hyperlinks = std::move(scan.hyperlinks);
        header_paths = std::move(scan.header_paths);
        aux.image_rels = parse_rels_xml_images(**rels);
    }
    // Sorting makes the order of the header texts independent of the order of the relationships.
    // It goes by bytes, so "word/header10.xml" comes before "word/header2.xml".
    std::sort(header_paths.begin(), header_paths.end());
    std::vector<std::string> texts;
    for (const std::string& path : header_paths) {
        PartText part = read_zip_entry(archive, path, cap);
        // A header that cannot be read is passed over, unlike the fixed parts above: the document
        // is still rendered without it.
        if (!part || !*part) continue;
        std::string t = header_text(**part);
        // Headers with the same text in several parts are shown once.
        if (!t.empty() && std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(std::move(t));
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) aux.page_headers.append(" | ");
        aux.page_headers.append(texts[i]);
    }
    return aux;
}

namespace {

// Where each link's anchor becomes a link: its first occurrence that overlaps no link placed
// before it. Start -> (end, target).
std::map<size_t, std::pair<size_t, const std::string*>> link_spans(std::string_view text, const DocxBlock& b,
                                                                    const AuxParts& aux) {
    // Keyed by start, so that apply_links can walk the spans from left to right; the stored
    // pointers lead into aux.hyperlinks, which must stay unchanged while the map is in use.
    std::map<size_t, std::pair<size_t, const std::string*>> made;  // disjoint
    if (b.hyperlinks.empty() || aux.hyperlinks.empty()) return made;
    size_t count = 0;
    for (const auto& [link_text, rel_id] : b.hyperlinks) {
        // Bounds the number of searches through the text in a paragraph with very many links.
        if (count == limits::DOCX_MAX_LINKS_PER_PARAGRAPH) break;
        auto target = aux.hyperlinks.find(rel_id);
        if (target == aux.hyperlinks.end()) continue;
        std::string_view anchor = unicode::trim(link_text);
        if (anchor.empty()) continue;
        ++count;  // each search counts, found or not
        size_t from = 0, at = std::string::npos;
        // Looks for the first free occurrence. With the text "a a" and two links on "a", the first
        // takes bytes 0 to 1; the second meets it at 0, goes on from 1 and settles at 2.
        while ((at = text.find(anchor, from)) != std::string::npos) {
            // The link overlapping [at, at + size), if any: the last one starting before its end.
            auto next = made.lower_bound(at + anchor.size());
            if (next == made.begin() || std::prev(next)->second.first <= at) break;
            // The overlapped link ends after `at`, so each turn moves forward and the loop ends.
            from = std::prev(next)->second.first;
        }
        // An anchor with no free occurrence makes no link, and its words stay in the text as they
        // are.
        if (at == std::string::npos) continue;
        made.emplace(at, std::pair{at + anchor.size(), &target->second});
    }
    return made;
}

// The paragraph's text with its links. Body text is escaped where a Markdown reader would take it
// for markup (a paragraph "# x" is no heading), all but the emphasis markers the walker wrote; code,
// which goes in a fence, is not.
// `text` is the block's text from its byte `lead` on.
std::string apply_links(std::string_view text, size_t lead, const DocxBlock& b, const AuxParts& aux, bool escape) {
    std::string out;
    out.reserve(text.size());
    // The markers, when they lie in the text as recorded (in order, each a run of "*").
    std::vector<EmphasisMark> marks;
    // The marks were recorded against the whole block text, so they are shifted by `lead` and
    // checked. A single mark that does not fit drops them all, and the asterisks are then treated
    // as literal text.
    if (escape) {
        size_t after = 0;
        for (EmphasisMark m : b.emphasis) {
            // Tested before the subtraction, which would wrap around for a mark in the part
            // trimmed off.
            if (m.at < lead) {
                marks.clear();
                break;
            }
            m.at -= lead;
            // The start is checked against the text size before the size is subtracted from it, so
            // neither the subtraction nor the substr below can go out of range.
            if (m.at < after || m.size == 0 || m.at > text.size() || m.size > text.size() - m.at ||
                text.substr(m.at, m.size).find_first_not_of('*') != std::string_view::npos) {
                marks.clear();
                break;
            }
            marks.push_back(m);
            after = m.at + m.size;
        }
    }
    size_t next_mark = 0;
    // Writes the bytes from `from` to `to`, copying marks as they are and escaping what lies
    // between. For "**b** x" with marks at 0 and 3, both "**" are copied while "b" and " x" go
    // through the escaper. next_mark is kept between calls, so the ranges must be passed in
    // ascending order.
    auto put = [&](size_t from, size_t to, bool link_text) {
        if (!escape) {
            out.append(text.substr(from, to - from));
            return;
        }
        while (from < to) {
            while (next_mark < marks.size() && marks[next_mark].at < from) ++next_mark;
            // A mark that reaches past `to` is not copied, so it cannot run across the edge of a
            // link.
            const bool marked = next_mark < marks.size() && marks[next_mark].at + marks[next_mark].size <= to;
            const size_t stop = marked ? marks[next_mark].at : to;
            text::md_escape::append_literal(out, text.substr(from, stop - from), {0, true, link_text, false});
            if (!marked) break;
            out.append(text.substr(stop, marks[next_mark].size));
            from = stop + marks[next_mark].size;
        }
    };
    size_t done = 0;
    // The text before a link, the anchor and the target are written in turn, so "see docs now"
    // with a link on "docs" gives "see [docs](target) now".
    for (const auto& [start, link] : link_spans(text, b, aux)) {
        put(done, start, false);
        out.push_back('[');
        put(start, link.first, true);
        out.append("](");
        out.append(text::md_escape::destination(*link.second));
        out.push_back(')');
        done = link.first;
    }
    put(done, text.size(), false);
    return out;
}

// A table's links written into its text, each target escaped as any link's and its "|" as in the cells.
std::string apply_table_links(std::string_view text, const DocxBlock& b, const AuxParts& aux) {
    if (b.table_links.empty() || aux.hyperlinks.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    for (const TableLinkSpan& l : b.table_links) {
        // A span that is empty, leaves the text or starts inside a link already written is passed
        // over; its words are still copied as plain text.
        if (l.start < done || l.end > text.size() || l.start >= l.end) continue;
        auto target = aux.hyperlinks.find(l.rel_id);
        if (target == aux.hyperlinks.end()) continue;
        out.append(text.substr(done, l.start - done));
        out.push_back('[');
        out.append(text.substr(l.start, l.end - l.start));
        out.append("](");
        // An unescaped "|" in the target would end the table cell in the middle of the link.
        text::md_escape::append_cell_text(out, text::md_escape::destination(target->second));
        out.push_back(')');
        done = l.end;
    }
    out.append(text.substr(done));
    return out;
}

// Blank lines at the start are dropped, runs of them elsewhere become one.
std::string cleanup(const std::string& out) {
    std::string body;
    body.reserve(out.size());
    // Starting as if inside a blank run is what drops the leading blank lines: "\n\na\n\n\nb\n"
    // becomes "a\n\nb".
    bool in_blank_run = true;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t nl = out.find('\n', pos);
        std::string_view line = std::string_view(out).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? out.size() : nl + 1;
        // Removes the rest of a "\r\n" line end, so the lines kept end in "\n" alone.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!unicode::is_blank(line)) {
            body.append(line);
            body.push_back('\n');
            in_blank_run = false;
        } else if (!in_blank_run) {
            body.push_back('\n');
            in_blank_run = true;
        }
    }
    body.resize(unicode::trim_end(body).size());
    return body;
}

// Holds the output and the state that spans blocks. The side parts are kept by reference and must
// outlive the object. The archive and the image list may be null, but an archive must come with a
// list, because extracted pictures are added to it.
class Renderer {
public:
    Renderer(const AuxParts& aux, zip::Archive* archive, ImageList* images)
        : aux_(aux), archive_(archive), images_(images) {}

    void block(const DocxBlock& b);
    std::string finish();

private:
    // Ends the list with a blank line and restarts the numbering. The flag itself is left set, so
    // the callers clear it after writing their block.
    void leave_list() {
        if (in_list_) out_.push_back('\n');
        counters_.clear();
    }
    std::optional<std::string> extract_picture(const DocxBlock& b);

    const AuxParts& aux_;
    zip::Archive* archive_;
    ImageList* images_;
    // Remembers failures too, as an empty name, so a picture used many times is looked up in the
    // archive once.
    std::unordered_map<std::string, std::optional<std::string>> name_by_path_;
    std::string out_;
    bool in_list_ = false;
    // Keyed by list id and level, so nested levels count apart from one another.
    std::map<std::pair<uint32_t, uint8_t>, uint64_t> counters_;
    std::vector<std::pair<std::string, std::string>> notes_;  // label, text
};

// Gives the name under which the block's first picture is stored, or none when pictures are not
// wanted, the relationship is unknown or the part cannot be read; the caller then writes a text
// marker.
std::optional<std::string> Renderer::extract_picture(const DocxBlock& b) {
    if (!archive_ || !b.first_image_rel_id || aux_.image_rels.empty()) return std::nullopt;
    auto rel = aux_.image_rels.find(*b.first_image_rel_id);
    if (rel == aux_.image_rels.end()) return std::nullopt;
    const std::string& path = rel->second;
    if (auto cached = name_by_path_.find(path); cached != name_by_path_.end()) return cached->second;
    std::optional<std::string> name;
    std::optional<size_t> index = archive_->find(path);
    // The recorded size is checked first, to turn down a large picture before unpacking it; the
    // read is held to the same limit.
    if (index && archive_->info(*index).size <= limits::DOCX_MAX_PICTURE_BYTES) {
        auto bytes = archive_->read(*index, limits::DOCX_MAX_PICTURE_BYTES);
        if (bytes) {
            name = image_hash_name(*bytes, path);
            // Two paths that give the same name share one entry in the list.
            if (name && std::none_of(images_->begin(), images_->end(),
                                     [&](const NamedImage& im) { return im.name == *name; }))
                images_->push_back({*name, std::move(bytes).value()});
        }
    }
    name_by_path_.emplace(path, name);
    return name;
}

// The order of the cases decides: a table comes first, then a heading, a drawing, a list item and
// last a plain or code paragraph. A list item holding a drawing is therefore shown as a picture
// and ends the list.
void Renderer::block(const DocxBlock& b) {
    if (b.is_table) {
        if (!unicode::is_blank(b.text)) {
            if (in_list_) out_.push_back('\n');
            out_.push_back('\n');
            // The trimmed view points into a temporary string, so it has to be appended within
            // this same statement.
            out_.append(unicode::trim(apply_table_links(b.text, b, aux_)));
            out_.append("\n\n");
        }
        in_list_ = false;
        counters_.clear();
        return;
    }
    // Returns before the list state is touched, so a blank paragraph between two items neither
    // ends the list nor restarts its numbers.
    if (unicode::is_blank(b.text) && !b.has_drawing) return;
    // An id without a note text is passed over; the others wait in notes_ until finish.
    for (const std::string& id : b.footnote_ids)
        if (auto it = aux_.footnotes.find(id); it != aux_.footnotes.end()) notes_.emplace_back(id, it->second);
    for (const std::string& id : b.endnote_ids)
        // Endnotes are numbered apart from footnotes: their labels are their own, or endnote 1
        // and footnote 1 would share one definition.
        if (auto it = aux_.endnotes.find(id); it != aux_.endnotes.end()) notes_.emplace_back("e" + id, it->second);
    std::optional<uint32_t> level = docx_heading_level(b.style, b.outline_level);
    const bool code = is_code_paragraph(b);
    // Has to stay a view into b.text, as its offset there is computed below: for "  Hi" the lead
    // is 2, which lines up the emphasis marks.
    const std::string_view shown = code ? trim_code(b.text) : unicode::trim(b.text);
    // A heading, and a paragraph fenced for the backticks it holds, keep their text as it stands.
    const bool escape = !code && !level && shown.find("```") == std::string_view::npos;
    const std::string display = apply_links(shown, static_cast<size_t>(shown.data() - b.text.data()), b, aux_, escape);
    // A heading holding only a picture is shown as the picture, not as an empty heading.
    if (level && !(display.empty() && b.has_drawing)) {
        leave_list();
        // Markdown has six heading levels, so level 8 is written with six "#" as well.
        out_.append(fmt::format("{} {}\n\n", std::string(std::min<uint32_t>(*level, 6), '#'), display));
        in_list_ = false;
        return;
    }
    if (b.has_drawing) {
        leave_list();
        if (!display.empty()) out_.append(display).append("\n\n");
        // Text in the same paragraph goes before the picture. Without a name the marker made from
        // the alternative text takes the picture's place.
        if (std::optional<std::string> name = extract_picture(b)) out_.append(fmt::format("![]({})\n\n", *name));
        else out_.append(image_marker(b.first_image_alt)).append("\n\n");
        in_list_ = false;
        return;
    }
    const std::string style = b.style ? ascii_lower(*b.style) : std::string();
    if (b.is_list) {
        const std::string indent(static_cast<size_t>(b.list_level) * 2, ' ');
        bool numbered;
        // The numbering part decides when it knows the list id. Otherwise the style name does:
        // "List Number" is numbered, a name with "unnumber" is not.
        auto known = b.num_id ? aux_.numbering.find(*b.num_id) : aux_.numbering.end();
        if (known != aux_.numbering.end()) numbered = known->second;
        else numbered = style.find("number") != std::string::npos && style.find("unnumber") == std::string::npos;
        if (numbered) {
            // A new key starts at 0, so the first item gets 1. Items without a list id share the
            // key 0 at their level.
            uint64_t& n = counters_[{b.num_id.value_or(0), b.list_level}];
            ++n;
            out_.append(fmt::format("{}{}. {}\n", indent, n, display));
        } else {
            out_.append(fmt::format("{}- {}\n", indent, display));
        }
        in_list_ = true;
        return;
    }
    leave_list();
    if (code || display.find("```") != std::string::npos) {
        // The fence is made from the text it has to enclose, since backticks inside could
        // otherwise close it early.
        const std::string fence = text::md_escape::code_fence(display);
        out_.append(fmt::format("{}\n{}\n{}\n\n", fence, display, fence));
    } else {
        // The output before this ends in a blank line; without it Markdown would read "---" as the
        // underline of a heading.
        if (b.page_break || b.section_break) out_.append("---\n\n");
        out_.append(display).append("\n\n");
    }
    in_list_ = false;
}

// Called once after the last block. The notes go through the blank line cleanup with the body; the
// page headers are put in front afterwards as a quote.
std::string Renderer::finish() {
    if (!notes_.empty()) {
        out_.append("---\n\n");
        for (const auto& [label, text] : notes_) out_.append(fmt::format("[^{}]: {}\n", label, text));
        out_.push_back('\n');
    }
    std::string body = cleanup(out_);
    if (aux_.page_headers.empty()) return body;
    return fmt::format("> {}\n\n{}", aux_.page_headers, body);
}

Result<std::string> render(ByteView bytes, OutputBudget& output, ImageList* images) {
    // One budget is passed to both the block parser and the archive, so unpacking for the two is
    // counted together.
    zip::DecompressionBudget budget = zip::DecompressionBudget::for_package(bytes.size());
    auto blocks = parse_docx_blocks(bytes, budget, &output);
    if (!blocks) return std::move(blocks).error();
    auto archive = zip::Archive::open(bytes, budget, zip::Names::Parts);
    if (!archive) return ChunkError{"Not a valid DOCX zip: " + archive.error().message};
    auto aux = read_aux(*archive);
    if (!aux) return std::move(aux).error();
    // Without an image list the renderer gets no archive, so no picture is read and drawings
    // appear as markers.
    Renderer r(*aux, images ? &archive.value() : nullptr, images);
    for (const DocxBlock& b : *blocks) r.block(b);
    return r.finish();
}

}  // namespace

Result<std::string> to_markdown(ByteView bytes, OutputBudget& output) { return render(bytes, output, nullptr); }

Result<MarkdownWithImages> to_markdown_with_images(ByteView bytes, OutputBudget& output) {
    ImageList images;
    auto md = render(bytes, output, &images);
    // The list is filled during rendering and handed over only on success; a failed render drops
    // the pictures gathered so far.
    if (!md) return std::move(md).error();
    return MarkdownWithImages{std::move(md).value(), std::move(images)};
}

}  // namespace brevora::docx::markdown
