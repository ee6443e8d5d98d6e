// Every text a package reader hands out is valid UTF-8, whatever bytes its parts hold. Real
// packages of each XML-based reader (Word, PowerPoint, workbooks, OpenDocument, EPUB) are taken
// apart and written again with a byte that is no UTF-8 placed in every value of one attribute name
// at a time (the same name in every part, so identifiers still match one another), in every
// element's text, in every element's name, and in each entry's name (the parts that name it renamed
// with it). Every mode, both Markdown forms and the picture forms then run over each variant.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/chunk.h"
#include "base/json.h"
#include "codecs/encoding/encoding.h"
#include "codecs/zip_archive.h"
#include "format_table.h"
#include "modes/mode.h"
#include "zip_builder.h"

namespace brevora {
namespace {

constexpr std::string_view BAD = "\xC0";  // never starts a UTF-8 character that is valid

struct Entry {
    std::string name, bytes;
};

std::vector<Entry> unpack(const std::string& package) {
    auto budget = zip::DecompressionBudget(uint64_t{1} << 30);
    auto archive = zip::Archive::open(package, budget);
    EXPECT_TRUE(archive);
    std::vector<Entry> out;
    if (!archive) return out;
    for (size_t i = 0; i < archive->size(); ++i) out.push_back({std::string(archive->name(i)), archive->read(i).value()});
    return out;
}

std::string pack(const std::vector<Entry>& entries) {
    testing::ZipBuilder b;
    for (const Entry& e : entries)
        b.add(e.name, e.bytes, e.name == "mimetype" ? testing::ZipBuilder::Method::Stored : testing::ZipBuilder::Method::Deflated);
    return b.build();
}

bool is_xml(const Entry& e) {
    for (std::string_view ext : {".xml", ".rels", ".opf", ".ncx", ".xhtml", ".html", ".htm", ".vml"})
        if (e.name.ends_with(ext)) return true;
    return false;
}

// Walks the tags of an XML text, calling `on_value(local name, value start, value end)` for each
// quoted attribute value and `on_text(start, end)` for each run of text between tags.
template <typename OnValue, typename OnText>
void walk(const std::string& xml, OnValue&& on_value, OnText&& on_text) {
    size_t i = 0;
    while (i < xml.size()) {
        size_t lt = xml.find('<', i);
        if (lt == std::string::npos) lt = xml.size();
        if (lt > i) on_text(i, lt);
        if (lt == xml.size()) break;
        if (xml.compare(lt, 4, "<!--") == 0 || xml.compare(lt, 9, "<![CDATA[") == 0 || xml.compare(lt, 2, "<?") == 0 ||
            xml.compare(lt, 2, "<!") == 0) {
            size_t gt = xml.find('>', lt);
            i = gt == std::string::npos ? xml.size() : gt + 1;
            continue;
        }
        size_t j = lt + 1;
        size_t name_start = j;
        while (j < xml.size() && xml[j] != '>') {
            char c = xml[j];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') name_start = j + 1;
            if (c == '=') {
                std::string name = xml.substr(name_start, j - name_start);
                while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
                size_t colon = name.rfind(':');
                if (colon != std::string::npos) name = name.substr(colon + 1);
                size_t q = j + 1;
                while (q < xml.size() && (xml[q] == ' ' || xml[q] == '\t' || xml[q] == '\n')) ++q;
                if (q >= xml.size() || (xml[q] != '"' && xml[q] != '\'')) break;
                size_t close = xml.find(xml[q], q + 1);
                if (close == std::string::npos) break;
                on_value(name, q + 1, close);
                j = close + 1;
                name_start = j;
                continue;
            }
            ++j;
        }
        i = j + 1;
    }
}

// Where an XML text can take BAD: after the first byte of each attribute value that is not empty,
// with the value's local name, and at the end of each text between tags that is not blank. Found
// once per part, since a package is spoiled once for each of its attribute names.
struct Marks {
    std::vector<std::pair<std::string, size_t>> values;
    std::vector<size_t> text_ends;
};

Marks marks_of(const std::string& xml) {
    Marks m;
    walk(
        xml, [&](const std::string& name, size_t b, size_t e) { if (e > b) m.values.emplace_back(name, b + 1); },
        [&](size_t b, size_t e) {
            for (size_t k = b; k < e; ++k)
                if (xml[k] != ' ' && xml[k] != '\n' && xml[k] != '\r' && xml[k] != '\t') {
                    m.text_ends.push_back(e);
                    break;
                }
        });
    return m;
}

// `xml` with BAD inserted at each of the increasing positions `at`.
std::string spoil_at(const std::string& xml, const std::vector<size_t>& at) {
    std::string out;
    size_t from = 0;
    for (size_t p : at) {
        out.append(xml, from, p - from);
        out.append(BAD);
        from = p;
    }
    out.append(xml, from);
    return out;
}

// `xml` with BAD in every value of the attributes of local name `attr` (so "rId1" and its
// reference both become "r\xC0Id1").
std::string spoil_attribute(const std::string& xml, const Marks& m, const std::string& attr) {
    std::vector<size_t> at;
    for (const auto& [name, pos] : m.values)
        if (name == attr) at.push_back(pos);
    return spoil_at(xml, at);
}

// `xml` with BAD at the end of every element's name, in its start and end tags alike.
std::string spoil_element_names(const std::string& xml) {
    std::string out;
    out.reserve(xml.size() + xml.size() / 8);
    for (size_t i = 0; i < xml.size(); ++i) {
        out.push_back(xml[i]);
        if (xml[i] != '<' || i + 1 >= xml.size() || xml[i + 1] == '!' || xml[i + 1] == '?') continue;
        size_t j = i + 1;
        if (xml[j] == '/') out.push_back(xml[j++]);
        const size_t start = j;
        while (j < xml.size() && xml[j] != '>' && xml[j] != '/' && xml[j] != ' ' && xml[j] != '\t' && xml[j] != '\n' &&
               xml[j] != '\r')
            ++j;
        out.append(xml, start, j - start);
        out.append(BAD);
        i = j - 1;
    }
    return out;
}

std::set<std::string> attribute_names(const std::vector<Entry>& entries) {
    std::set<std::string> names;
    for (const Entry& e : entries)
        if (is_xml(e)) walk(e.bytes, [&](const std::string& n, size_t, size_t) { names.insert(n); }, [](size_t, size_t) {});
    return names;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// Every string in the JSON, keys included, is valid UTF-8.
bool valid_json_text(const Json& j) {
    try {
        (void)j.dump(-1, ' ', false, Json::error_handler_t::strict);
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

// Runs every route of the format over `bytes`; the failures found, one line each.
std::vector<std::string> faults(const formats::Format& f, const std::string& bytes, const std::string& filename) {
    std::vector<std::string> out;
    auto check = [&](std::string_view what, std::string_view text) {
        if (!encoding::is_valid_utf8(text)) out.push_back(std::string(what));
    };
    auto check_chunks = [&](std::string_view route, const ChunkList& chunks) {
        for (const Chunk& c : chunks) {
            check(std::string(route) + ": content", c.content);
            check(std::string(route) + ": content type", c.content_type);
            if (!valid_json_text(resolved_metadata(c))) out.push_back(std::string(route) + ": metadata");
        }
    };
    auto check_images = [&](std::string_view route, const ImageList& images) {
        for (const NamedImage& i : images) check(std::string(route) + ": picture name", i.name);
    };
    for (modes::Mode m : {modes::Mode::Default, modes::Mode::Structural, modes::Mode::Section, modes::Mode::Semantic,
                          modes::Mode::Sentence, modes::Mode::PageAware, modes::Mode::SlidingWindow, modes::Mode::Row,
                          modes::Mode::Sheet, modes::Mode::Table}) {
        if (!f.modes.has(m)) continue;
        const std::string name(modes::mode_name(m));
        const auto params = modes::parse(name, 3, 1, 2, 2);
        if (auto r = f.bytes.chunk(bytes, filename, params)) check_chunks(name, *r);
        else check(name + ": error", r.error().message);
        if (f.bytes.chunk_pictures)
            if (auto r = f.bytes.chunk_pictures(bytes, filename, params)) {
                check_chunks(name + " with pictures", r->chunks);
                check_images(name + " with pictures", r->images);
            }
    }
    if (auto r = f.bytes.markdown(bytes, filename)) check("Markdown", *r);
    if (f.bytes.markdown_pictures)
        if (auto r = f.bytes.markdown_pictures(bytes, filename)) {
            check("Markdown with pictures", r->markdown);
            check_images("Markdown with pictures", r->images);
        }
    return out;
}

const formats::Format& format_of(const std::string& filename) {
    const std::string ext = formats::ext_of(filename);
    for (const formats::Format* f : format_table())
        if (f->claims(ext)) return *f;
    throw std::runtime_error("no format for " + filename);
}

std::string read_fixture(const std::string& path) {
    std::ifstream in(std::string(BREVORA_TEST_DATA) + "/" + path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PackageTextsStayUtf8 : public ::testing::TestWithParam<const char*> {};

TEST_P(PackageTextsStayUtf8, WhateverBytesTheAttributesTextsAndNamesHold) {
    const std::string path = GetParam();
    const std::string filename = path.substr(path.rfind('/') + 1);
    const formats::Format& f = format_of(filename);
    std::vector<Entry> entries = unpack(read_fixture(path));
    ASSERT_FALSE(entries.empty()) << path;
    // A deck gets sections, whose names reach chunks and headings.
    for (Entry& e : entries)
        if (e.name == "ppt/presentation.xml" && e.bytes.find("sectionLst") == std::string::npos) {
            const size_t end = e.bytes.rfind("</p:presentation>");
            const size_t first = e.bytes.find("<p:sldId id=\"");
            ASSERT_TRUE(end != std::string::npos && first != std::string::npos) << path;
            const std::string id = e.bytes.substr(first + 13, e.bytes.find('"', first + 13) - first - 13);
            e.bytes.insert(end, "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst "
                                "xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\"><p14:section "
                                "name=\"Intro\" id=\"{1}\"><p14:sldIdLst><p14:sldId id=\"" + id +
                                "\"/></p14:sldIdLst></p14:section></p14:sectionLst></p:ext></p:extLst>");
        }
    ASSERT_TRUE(f.bytes.markdown(pack(entries), filename)) << path << ": the package as written again must read";

    std::map<std::string, std::string> variants;  // label -> package
    std::vector<Marks> marks;
    for (const Entry& e : entries) marks.push_back(is_xml(e) ? marks_of(e.bytes) : Marks{});
    for (const std::string& attr : attribute_names(entries)) {
        std::vector<Entry> spoiled = entries;
        for (size_t k = 0; k < spoiled.size(); ++k)
            if (is_xml(spoiled[k])) spoiled[k].bytes = spoil_attribute(spoiled[k].bytes, marks[k], attr);
        variants["attribute " + attr] = pack(spoiled);
    }
    {
        std::vector<Entry> spoiled = entries;
        for (size_t k = 0; k < spoiled.size(); ++k)
            if (is_xml(spoiled[k])) spoiled[k].bytes = spoil_at(spoiled[k].bytes, marks[k].text_ends);
        variants["element text"] = pack(spoiled);
    }
    {
        std::vector<Entry> spoiled = entries;
        for (Entry& e : spoiled)
            if (is_xml(e)) e.bytes = spoil_element_names(e.bytes);
        variants["element names"] = pack(spoiled);
    }
    for (const Entry& renamed : entries) {
        const size_t slash = renamed.name.rfind('/');
        const std::string base = renamed.name.substr(slash == std::string::npos ? 0 : slash + 1);
        const size_t dot = base.rfind('.');
        if (base.empty() || base == "mimetype" || dot == 0 || dot == std::string::npos) continue;
        const std::string spoiled_base = base.substr(0, dot) + std::string(BAD) + base.substr(dot);
        std::vector<Entry> spoiled = entries;
        for (Entry& e : spoiled) {
            replace_all(e.name, base, spoiled_base);
            if (is_xml(e)) replace_all(e.bytes, base, spoiled_base);
        }
        variants["entry name " + renamed.name] = pack(spoiled);
    }
    for (const auto& [label, bytes] : variants)
        for (const std::string& fault : faults(f, bytes, filename)) ADD_FAILURE() << path << ", " << label << ": " << fault;
}

INSTANTIATE_TEST_SUITE_P(RealPackages, PackageTextsStayUtf8,
                         ::testing::Values("docx/basic.docx", "docx/report_lo.docx", "docx/guide_pandoc.docx",
                                           "pptx/rich.pptx", "pptx/charts.pptx", "pptx/rich_libreoffice.pptx",
                                           "xlsx/kinds.xlsx", "xlsx/pictures.xlsx", "xlsx/two_sheets.ods",
                                           "xlsx/pictures.ods", "odf/writer.odt", "odf/impress.odp",
                                           "epub/pandoc3.epub", "epub/ebooklib.epub"),
                         [](const auto& p) {
                             std::string n = p.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
}  // namespace brevora
