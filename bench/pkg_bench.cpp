// Package-layer benchmark: the XML reader and the ZIP reader against reference passes over the
// same bytes in the same run (memchr for "<", raw zlib inflate), printed as ratios.
//
//   pkg_bench                 the full run on generated inputs (100+ MB of XML, a 50+ MB package)
//   pkg_bench floor FILE...   the floor of a package reader: inflate every entry of each package
//                             and scan every XML part once; the DOCX benchmark compares with it
//   pkg_bench epub FILE...    the floor of each book beside the EPUB package reader's parse of it
#include <malloc.h>
#include <zlib.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/epub/package.h"
#include "codecs/xml_reader.h"
#include "codecs/zip_archive.h"
#include "zip_builder.h"

namespace {

using namespace brevora;

// This thread's CPU time: the machine may be shared, and ratios of wall times would carry the
// load of other processes.
double cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double best_seconds(const std::function<void()>& fn, int repeat = 3) {
    double best = 1e30;
    for (int i = 0; i < repeat; ++i) {
        double t = cpu_seconds();
        fn();
        best = std::min(best, cpu_seconds() - t);
    }
    return best;
}

volatile size_t g_sink;

double mb(size_t bytes) { return static_cast<double>(bytes) / 1e6; }

// A word-processing body: paragraphs with properties, runs, attributes, references, tables. The
// words come from a generated vocabulary and the revision ids are random, so the text compresses
// about as well as real document parts do (not the near-free inflate of a repeated block).
std::string make_xml(size_t at_least) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    std::mt19937 rng(7);
    std::vector<std::string> words;
    for (int i = 0; i < 5000; ++i) {
        std::string w;
        for (unsigned n = 2 + rng() % 9; n > 0; --n) w += static_cast<char>('a' + rng() % 26);
        words.push_back(w);
    }
    auto hex = [&] {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(rng()));
        return std::string(buf);
    };
    for (size_t i = 0; s.size() < at_least; ++i) {
        s += "<w:p w:rsidR=\"" + hex() + "\" w:rsidRDefault=\"" + hex() + "\"><w:pPr><w:pStyle w:val=\"Normal\"/>"
             "<w:spacing w:after=\"120\" w:line=\"276\"/></w:pPr>";
        for (int r = 0; r < 3; ++r) {
            s += "<w:r w:rsidRPr=\"" + hex() + "\"><w:rPr><w:b/><w:sz w:val=\"" + std::to_string(16 + rng() % 20) +
                 "\"/></w:rPr><w:t xml:space=\"preserve\">";
            for (int w = 0; w < 8; ++w) {
                s += words[rng() % words.size()];
                s += ' ';
            }
            if (i % 4 == 0) s += "AT&amp;T &#x2013; ";
            s += "</w:t></w:r>";
        }
        s += "</w:p>";
        if (i % 50 == 0) s += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    }
    s += "</w:body></w:document>";
    return s;
}

size_t scan_events(std::string_view xml, bool attributes) {
    xml::Reader r(xml);
    xml::Event ev;
    size_t n = 0;
    while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
        ++n;
        if (attributes)
            for (const xml::Attribute& a : ev.attributes()) n += a.value.size() & 1;
    }
    return n;
}

size_t memchr_pass(std::string_view s) {
    size_t n = 0;
    const char* p = s.data();
    const char* e = p + s.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', e - p)))) {
        ++n;
        ++p;
    }
    return n;
}

// Raw inflate of one entry's data into a buffer of its known size: the reference for reads.
size_t raw_inflate(std::string_view deflated, std::string& out) {
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    zs.avail_in = static_cast<uInt>(deflated.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    inflate(&zs, Z_FINISH);
    size_t n = zs.total_out;
    inflateEnd(&zs);
    return n;
}

long status_kb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

bool is_xml_part(std::string_view name) {
    auto ends = [&](std::string_view suf) { return name.size() >= suf.size() && name.substr(name.size() - suf.size()) == suf; };
    return ends(".xml") || ends(".rels") || ends(".xhtml") || ends(".opf") || ends(".ncx");
}

// Inflates every entry and scans every XML part once; returns the inflated byte count.
size_t floor_pass(std::string_view package) {
    auto budget = zip::DecompressionBudget::for_package(package.size());
    auto a = zip::Archive::open(package, budget);
    if (!a) return 0;
    size_t total = 0;
    for (size_t i = 0; i < a->size(); ++i) {
        auto bytes = a->read(i);
        if (!bytes) continue;
        total += bytes->size();
        if (is_xml_part(a->name(i))) scan_events(*bytes, false);
    }
    return total;
}

int floor_mode(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t inflated = 0;
        double t = best_seconds([&] { inflated = floor_pass(bytes); });
        std::printf("floor %s: %.1f MB package, %.1f MB inflated, %.1f ms CPU\n", argv[i], mb(bytes.size()), mb(inflated), t * 1e3);
    }
    return 0;
}

int epub_mode(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t inflated = 0, chapters = 0;
        double t_floor = best_seconds([&] { inflated = floor_pass(bytes); });
        double t_parse = best_seconds([&] {
            auto pkg = epub::package::parse(bytes, OutputBudget(bytes.size()), false);
            chapters = pkg ? pkg->spine.size() : 0;
        });
        std::printf("floor %s: %.1f MB package, %.1f MB inflated, %.1f ms CPU\n", argv[i], mb(bytes.size()), mb(inflated),
                    t_floor * 1e3);
        std::printf("epub-parse %s: %zu spine documents, %.1f ms CPU\n", argv[i], chapters, t_parse * 1e3);
    }
    return 0;
}

void check(bool ok, const char* what) { std::printf("  %-60s %s\n", what, ok ? "ok" : "BELOW TARGET"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "floor") return floor_mode(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "epub") return epub_mode(argc, argv);

    // ---- XML events ----
    const std::string xml = make_xml(size_t{100} << 20);
    double t_memchr = best_seconds([&] { g_sink = memchr_pass(xml); });
    double t_events = best_seconds([&] { g_sink = scan_events(xml, false); });
    double t_attrs = best_seconds([&] { g_sink = scan_events(xml, true); });
    const double r_events = mb(xml.size()) / t_events, r_attrs = mb(xml.size()) / t_attrs, r_memchr = mb(xml.size()) / t_memchr;
    std::printf("[xml] %.1f MB generated document\n", mb(xml.size()));
    std::printf("  memchr '<' pass      %8.1f MB/s\n", r_memchr);
    std::printf("  events, no attrs     %8.1f MB/s  (ours / memchr = %.2f)\n", r_events, r_events / r_memchr);
    std::printf("  events + every attr  %8.1f MB/s\n", r_attrs);
    check(r_events >= 300, "event scan >= 300 MB/s");
    check(r_events / r_memchr >= 1.0 / 3, "event scan >= 1/3 of memchr");
    check(r_attrs >= 150, "with attributes >= 150 MB/s");

    // ---- package ----
    testing::ZipBuilder b;
    std::mt19937_64 rng(11);
    std::string media(size_t{4} << 20, '\0');
    const size_t MEDIA = 11, PARTS = 12;
    for (size_t m = 0; m < MEDIA; ++m) {  // incompressible "pictures": 44 MB
        for (size_t i = 0; i + 8 <= media.size(); i += 8) {
            uint64_t v = rng();
            std::memcpy(&media[i], &v, 8);
        }
        b.add("word/media/image" + std::to_string(m) + ".png", media);
    }
    for (size_t p = 0; p < PARTS; ++p) b.add("word/part" + std::to_string(p) + ".xml", std::string_view(xml).substr(0, size_t{8} << 20));
    const std::string package = b.build();
    std::vector<testing::ZipBuilder::Layout> layout = b.layout;
    std::printf("[zip] %.1f MB generated package, %zu entries\n", mb(package.size()), layout.size());

    auto budget = zip::DecompressionBudget(uint64_t{1} << 40);
    auto archive = zip::Archive::open(package, budget);
    std::vector<std::string> outs;
    for (size_t i = 0; i < archive->size(); ++i) outs.emplace_back(archive->info(i).size, '\0');
    // Whole-entry reads against raw inflate, for the pictures and for the XML parts.
    auto reads = [&](size_t from, size_t to) {
        return best_seconds([&] {
            for (size_t i = from; i < to; ++i) g_sink = archive->read(i)->size();
        });
    };
    // The reference inflates each entry into a fresh buffer of its known size, as an ideal reader
    // that trusted the header would; "with CRC" adds the check every correct reader makes.
    auto inflates = [&](size_t from, size_t to, bool with_crc = false) {
        return best_seconds([&] {
            for (size_t i = from; i < to; ++i) {
                std::string out(outs[i].size(), '\0');
                g_sink = raw_inflate(std::string_view(package).substr(layout[i].data, layout[i].data_size), out);
                if (with_crc) g_sink = crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
            }
        });
    };
    size_t media_bytes = 0, xml_bytes = 0;
    for (size_t i = 0; i < archive->size(); ++i) (i < MEDIA ? media_bytes : xml_bytes) += archive->info(i).size;
    const double t_read_media = reads(0, MEDIA), t_inflate_media = inflates(0, MEDIA);
    const double t_read_xml = reads(MEDIA, layout.size()), t_inflate_xml = inflates(MEDIA, layout.size());
    const double t_read = t_read_media + t_read_xml, t_inflate = t_inflate_media + t_inflate_xml;
    const double t_inflate_crc = inflates(0, layout.size(), true);
    double t_stream = best_seconds([&] {
        for (size_t i = MEDIA; i < archive->size(); ++i) {
            auto s = archive->open_entry(i);
            xml::Reader r(*s);
            xml::Event ev;
            while (r.next(ev) && ev.kind != xml::EventKind::Eof) {
            }
        }
    });
    double t_floor = best_seconds([&] { g_sink = floor_pass(package); });
    std::printf("  raw zlib inflate     %8.1f MB/s of output (pictures %.1f, XML %.1f)\n", mb(media_bytes + xml_bytes) / t_inflate,
                mb(media_bytes) / t_inflate_media, mb(xml_bytes) / t_inflate_xml);
    std::printf("  whole-entry reads    %8.1f MB/s  (inflate time / ours = %.2f; pictures %.2f, XML %.2f)\n",
                mb(media_bytes + xml_bytes) / t_read, t_inflate / t_read, t_inflate_media / t_read_media,
                t_inflate_xml / t_read_xml);
    std::printf("  inflate + CRC-32     %8.1f MB/s  (inflate+CRC time / ours = %.2f)\n",
                mb(media_bytes + xml_bytes) / t_inflate_crc, t_inflate_crc / t_read);
    std::printf("  XML parts streamed   %8.1f MB/s  (inflate alone / streamed = %.2f)\n", mb(xml_bytes) / t_stream,
                t_inflate_xml / t_stream);
    std::printf("  floor (inflate all, scan XML once) %.1f ms CPU\n", t_floor * 1e3);
    check(t_inflate / t_read >= 0.9, "whole-entry reads >= 90% of raw inflate");
    check(t_inflate_xml / t_stream >= 0.4, "streamed events >= 40% of inflate alone");
    archive = zip::Archive::open("", budget);  // drop the big archive's handle before the memory runs
    outs.clear();
    outs.shrink_to_fit();

    // ---- streaming memory ----
    for (size_t size_mb : {10, 100}) {
        std::string one;
        {
            const std::string body = make_xml(size_mb << 20);
            one = testing::ZipBuilder().add("word/document.xml", body).build();
        }
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        long base = status_kb("VmRSS:");
        auto bud = zip::DecompressionBudget::for_package(one.size());
        auto a = zip::Archive::open(one, bud);
        auto s = a->open_entry(size_t{0});
        xml::Reader r(*s);
        xml::Event ev;
        size_t events = 0;
        while (r.next(ev) && ev.kind != xml::EventKind::Eof) ++events;
        long peak = status_kb("VmHWM:");
        std::printf("[stream] %3zu MB entry: %zu events, peak RSS over the start %ld kB\n", size_mb, events, peak - base);
    }
    return 0;
}
