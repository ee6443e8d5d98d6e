// A tiny PDF writer for the tests (numbered objects, exact offsets and cross-reference table), and
// a loop that feeds a font-program reader damaged copies of a program.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace brevora::pdf::testing {

// Calls `read` with every prefix of `data` and with every byte of it set to 0x00, 0x7F and 0xFF in
// turn: a reader of a font program must stay within its bytes whatever they hold.
template <typename Read>
void read_damaged(const std::string& data, Read&& read) {
    for (size_t i = 0; i < data.size(); ++i) {
        read(data.substr(0, i));
        for (char v : {'\x00', '\x7f', '\xff'}) {
            std::string bad = data;
            bad[i] = v;
            read(bad);
        }
    }
}

struct PdfBuilder {
    std::vector<std::string> objects;  // bodies, numbered from 1

    int add(std::string body) {
        objects.push_back(std::move(body));
        return static_cast<int>(objects.size());
    }
    static std::string stream(const std::string& data, const std::string& extra = "") {
        return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
    }
    std::string build(int root) const {
        std::string out = "%PDF-1.4\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objects.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        size_t xref = out.size();
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        char buf[32];
        for (size_t off : offsets) {
            std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
            out += buf;
        }
        out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + std::to_string(root) +
               " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }
    // The objects numbered in `packed` (none a stream) written in one object stream, the others
    // in the file, with a cross-reference stream; nothing compressed.
    std::string build_packed(int root, const std::vector<int>& packed) const {
        std::string header, body;
        for (int n : packed) {
            header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
            body += objects[n - 1] + "\n";
        }
        const int stream_no = static_cast<int>(objects.size()) + 1, xref_no = stream_no + 1;
        std::string out = "%PDF-1.5\n";
        // Per object: type, then offset or stream number, then generation or index.
        std::vector<std::array<long, 3>> rows(xref_no + 1, std::array<long, 3>{0, 0, 0});
        rows[0] = {0, 0, 65535};
        for (size_t i = 0; i < objects.size(); ++i) {
            int n = static_cast<int>(i) + 1;
            auto at = std::find(packed.begin(), packed.end(), n);
            if (at != packed.end()) {
                rows[n] = {2, stream_no, static_cast<long>(at - packed.begin())};
                continue;
            }
            rows[n] = {1, static_cast<long>(out.size()), 0};
            out += std::to_string(n) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        rows[stream_no] = {1, static_cast<long>(out.size()), 0};
        out += std::to_string(stream_no) + " 0 obj\n" +
               stream(header + body, "/Type /ObjStm /N " + std::to_string(packed.size()) + " /First " +
                                         std::to_string(header.size())) +
               "\nendobj\n";
        rows[xref_no] = {1, static_cast<long>(out.size()), 0};
        std::string table;
        for (const auto& r : rows) {
            table += static_cast<char>(r[0]);
            for (int shift = 24; shift >= 0; shift -= 8) table += static_cast<char>((r[1] >> shift) & 0xff);
            table += static_cast<char>((r[2] >> 8) & 0xff);
            table += static_cast<char>(r[2] & 0xff);
        }
        size_t xref = out.size();
        out += std::to_string(xref_no) + " 0 obj\n" +
               stream(table, "/Type /XRef /W [1 4 2] /Size " + std::to_string(xref_no + 1) + " /Root " +
                                 std::to_string(root) + " 0 R") +
               "\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }
};

// One page per content stream; /F1 is Helvetica and /F2 Helvetica-Bold (WinAnsiEncoding), plus
// `extra_resources` inside the page's Resources dictionary and `page_extra` in the page.
inline std::string text_pdf(const std::vector<std::string>& contents, const std::string& extra_resources = "",
                            const std::string& page_extra = "") {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("");  // pages, filled below
    int f1 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    int f2 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    std::string kids;
    for (const std::string& c : contents) {
        int cid = b.add(PdfBuilder::stream(c));
        int pid = b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                        std::to_string(f1) + " 0 R /F2 " + std::to_string(f2) + " 0 R >> " + extra_resources +
                        " >> /Contents " + std::to_string(cid) + " 0 R " + page_extra + " >>");
        kids += std::to_string(pid) + " 0 R ";
    }
    b.objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return b.build(1);
}

}  // namespace brevora::pdf::testing
