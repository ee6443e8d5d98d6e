#include "dispatch.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/fault_guard.h"
#include "formats/csv/csv.h"
#include "formats/doc/doc.h"
#include "formats/docx/docx.h"
#include "formats/epub/epub.h"
#include "formats/eml/eml.h"
#include "formats/html/html.h"
#include "formats/ipynb/ipynb.h"
#include "formats/json/json.h"
#include "text/blocks/markdown/common.h"
#include "formats/md/md.h"
#include "formats/msg/msg.h"
#include "formats/odf/odf.h"
#include "formats/pdf/pdf.h"
#include "formats/ppt/ppt.h"
#include "formats/pptx/pptx.h"
#include "formats/rtf/rtf.h"
#include "formats/txt/txt.h"
#include "formats/xlsx/xlsx.h"
#include "modes/mode.h"

namespace brevora::dispatch {

std::string ext_of(std::string_view name) {
    // Last path component: "/" separates; trailing "/" and "." components are ignored.
    std::string_view rest = name;
    std::string_view comp;
    for (;;) {
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        size_t slash = rest.rfind('/');
        comp = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        if (comp != ".") break;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    }
    if (comp.empty() || comp == "..") return {};
    size_t dot = comp.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(comp.substr(dot + 1));
    ascii_lower_in_place(ext);
    return ext;
}

Format format_of(std::string_view e) {
    if (e == "md") return Format::Md;
    if (e == "txt") return Format::Txt;
    if (e == "html" || e == "htm") return Format::Html;
    if (e == "rtf") return Format::Rtf;
    if (e == "pdf") return Format::Pdf;
    if (e == "docx" || e == "docm" || e == "dotx" || e == "dotm") return Format::Docx;
    if (e == "pptx" || e == "potx" || e == "potm" || e == "ppsx" || e == "ppsm") return Format::Pptx;
    if (e == "doc") return Format::Doc;
    if (e == "ppt") return Format::Ppt;
    if (e == "xlsx" || e == "xlsm" || e == "xlsb" || e == "xltx" || e == "xltm" || e == "xls" || e == "ods")
        return Format::Xlsx;
    if (e == "csv" || e == "tsv") return Format::Csv;
    if (e == "json" || e == "jsonl" || e == "ndjson") return Format::Json;
    if (e == "ipynb") return Format::Ipynb;
    if (e == "eml" || e == "mbox") return Format::Eml;
    if (e == "msg") return Format::Msg;
    if (e == "epub") return Format::Epub;
    if (e == "odt" || e == "odp") return Format::Odf;
    return Format::None;
}

std::optional<uint8_t> csv_delimiter_for(std::string_view ext) {
    if (ext == "tsv") return uint8_t{'\t'};
    return std::nullopt;
}

CsvArgs map_csv_args(std::string_view ext, std::string_view mode, uint64_t window_size, uint64_t overlap,
                     uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    CsvArgs a;
    const modes::Mode m = modes::mode_of(mode);
    a.mode = m == modes::Mode::Default ? modes::mode_name(modes::Mode::Row) : mode;
    if (m == modes::Mode::PageAware) a.rows_per_chunk = paragraphs_per_page;
    else a.rows_per_chunk = sentences_per_chunk == 0 ? 1 : sentences_per_chunk;
    a.window_size = window_size;
    a.overlap = overlap;
    a.include_headers = true;
    a.delimiter = csv_delimiter_for(ext);
    a.encoding = "auto";
    a.skip_empty_rows = true;
    return a;
}

Result<XlsxArgs> map_xlsx_args(std::string_view mode, uint64_t window_size, uint64_t overlap,
                               uint64_t sentences_per_chunk, uint64_t paragraphs_per_page) {
    const modes::Mode m = modes::mode_of(mode);
    if (m == modes::Mode::PageAware && paragraphs_per_page == 0)
        return ChunkError::invalid_argument("paragraphs_per_page must be greater than 0");
    XlsxArgs a;
    a.mode = m == modes::Mode::Default ? modes::mode_name(modes::Mode::Row) : mode;
    a.rows_per_chunk = sentences_per_chunk == 3 ? 1 : sentences_per_chunk;
    a.window_size = window_size;
    a.overlap = overlap;
    a.include_headers = true;
    a.skip_empty_rows = true;
    a.max_chunk_chars = 2000;
    return a;
}

namespace {

ChunkError unsupported_chunks(std::string_view ext) {
    return ChunkError::unsupported(fmt::format("Unsupported file type '.{}'", ext));
}
ChunkError unsupported_markdown(std::string_view ext) {
    return ChunkError::unsupported(fmt::format("get_markdown does not support '.{}'", ext));
}

}  // namespace

Result<ChunkList> get_chunks_from_bytes_inner(ByteView data, std::string_view filename, std::string_view mode,
                                              uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                                              uint64_t paragraphs_per_page) {
    const std::string ext = ext_of(filename);
    switch (format_of(ext)) {
        case Format::Md:
            return md::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Txt:
            return txt::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Rtf:
            return rtf::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Html:
            return html::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Csv: {
            const CsvArgs a = map_csv_args(ext, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
            return csv::chunk_from_bytes(data, a.mode, a.rows_per_chunk, a.window_size, a.overlap, a.include_headers,
                                         a.delimiter, a.encoding, a.skip_empty_rows);
        }
        case Format::Pdf:
            return pdf::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Json: {
            auto loaded = json::load_bytes(data, filename);
            if (!loaded) return std::move(loaded).error();
            return pipeline::chunk(*loaded,
                modes::parse(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page));
        }
        case Format::Docx:
            return docx::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Doc:
            return doc::chunk_from_bytes(data, filename, mode, window_size, overlap, sentences_per_chunk,
                                         paragraphs_per_page);
        case Format::Ppt:
            return ppt::chunk_from_bytes(data, filename, mode, window_size, overlap, sentences_per_chunk,
                                         paragraphs_per_page);
        case Format::Pptx:
            return pptx::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Odf:
            return odf::chunk_from_bytes(data, filename, mode, window_size, overlap, sentences_per_chunk,
                                         paragraphs_per_page);
        case Format::Epub:
            return epub::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Ipynb:
            return ipynb::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        case Format::Eml:
            return eml::chunk_from_bytes(data, filename, mode, window_size, overlap, sentences_per_chunk,
                                         paragraphs_per_page);
        case Format::Xlsx: {
            auto a = map_xlsx_args(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
            if (!a) return std::move(a).error();
            return xlsx::chunk_from_bytes(data, ext, a->mode, a->rows_per_chunk, a->window_size, a->overlap,
                                          a->include_headers, std::move(a->sheet_names), a->skip_empty_rows,
                                          a->max_chunk_chars);
        }
        case Format::Msg:
            return msg::chunk_from_bytes(data, mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
        default: return unsupported_chunks(ext);
    }
}

Result<std::string> get_markdown_from_bytes_inner(ByteView data, std::string_view filename) {
    const std::string ext = ext_of(filename);
    switch (format_of(ext)) {
        case Format::Md: return md::common::decode_body(data);
        case Format::Txt: return txt::to_markdown_from_bytes(data);
        case Format::Rtf: return rtf::to_markdown_from_bytes(data);
        case Format::Html: return html::to_markdown_from_bytes(data);
        case Format::Csv: return csv::to_markdown_from_bytes(data, csv_delimiter_for(ext), "auto");
        case Format::Pdf: return pdf::to_markdown_from_bytes(data);
        case Format::Json: return json::to_markdown_from_bytes(data, filename);
        case Format::Docx: return docx::to_markdown_from_bytes(data);
        case Format::Doc: return doc::to_markdown_from_bytes(data);
        case Format::Ppt: return ppt::to_markdown_from_bytes(data);
        case Format::Pptx: return pptx::to_markdown_from_bytes(data);
        case Format::Odf: return odf::to_markdown_from_bytes(data, filename);
        case Format::Epub: return epub::to_markdown_from_bytes(data);
        case Format::Ipynb: return ipynb::to_markdown_from_bytes(data);
        case Format::Eml: return eml::to_markdown_from_bytes(data, filename);
        case Format::Xlsx: return xlsx::to_markdown_from_bytes(data, ext);
        case Format::Msg: return msg::to_markdown_from_bytes(data);
        default: return unsupported_markdown(ext);
    }
}

Result<ChunkList> get_chunks_from_bytes(ByteView data, std::string_view filename, std::string_view mode,
                                        uint64_t window_size, uint64_t overlap, uint64_t sentences_per_chunk,
                                        uint64_t paragraphs_per_page) {
    return fault_guard([&] {
        return get_chunks_from_bytes_inner(data, filename, mode, window_size, overlap, sentences_per_chunk,
                                           paragraphs_per_page);
    });
}

Result<std::string> get_markdown_from_bytes(ByteView data, std::string_view filename) {
    return fault_guard([&] { return get_markdown_from_bytes_inner(data, filename); });
}

Result<ChunksWithImages> get_chunks_with_images_from_bytes(ByteView data, std::string_view filename,
                                                           std::string_view mode, uint64_t window_size,
                                                           uint64_t overlap, uint64_t sentences_per_chunk,
                                                           uint64_t paragraphs_per_page) {
    return fault_guard([&]() -> Result<ChunksWithImages> {
        const std::string ext = ext_of(filename);
        switch (format_of(ext)) {
            case Format::Html:
                return html::chunk_with_images_from_bytes(data, mode, window_size, overlap, sentences_per_chunk,
                                                          paragraphs_per_page);
            case Format::Pdf:
                return pdf::chunk_with_images_from_bytes(data, mode, window_size, overlap, sentences_per_chunk,
                                                         paragraphs_per_page);
            case Format::Docx:
                return docx::chunk_with_images_from_bytes(data, mode, window_size, overlap, sentences_per_chunk,
                                                          paragraphs_per_page);
            case Format::Pptx:
                return pptx::chunk_with_images_from_bytes(data, mode, window_size, overlap, sentences_per_chunk,
                                                          paragraphs_per_page);
            case Format::Odf:
                return odf::chunk_with_images_from_bytes(data, filename, mode, window_size, overlap,
                                                         sentences_per_chunk, paragraphs_per_page);
            case Format::Epub:
                return epub::chunk_with_images_from_bytes(data, mode, window_size, overlap, sentences_per_chunk,
                                                          paragraphs_per_page);
            case Format::Ipynb:
                return ipynb::chunk_with_images_from_bytes(data, mode, window_size, overlap, sentences_per_chunk,
                                                           paragraphs_per_page);
            case Format::Eml:
                return eml::chunk_with_images_from_bytes(data, filename, mode, window_size, overlap,
                                                         sentences_per_chunk, paragraphs_per_page);
            case Format::Msg:
                return msg::chunk_with_images_from_bytes(data, mode, window_size, overlap, sentences_per_chunk,
                                                         paragraphs_per_page);
            case Format::Xlsx: {
                auto a = map_xlsx_args(mode, window_size, overlap, sentences_per_chunk, paragraphs_per_page);
                if (!a) return std::move(a).error();
                return xlsx::chunk_with_images_from_bytes(data, ext, a->mode, a->rows_per_chunk, a->window_size,
                                                          a->overlap, a->include_headers, std::move(a->sheet_names),
                                                          a->skip_empty_rows, a->max_chunk_chars);
            }
            case Format::Doc:
                return doc::chunk_with_images_from_bytes(data, filename, mode, window_size, overlap,
                                                         sentences_per_chunk, paragraphs_per_page);
            case Format::Ppt:
                return ppt::chunk_with_images_from_bytes(data, filename, mode, window_size, overlap,
                                                         sentences_per_chunk, paragraphs_per_page);
            default: break;  // the plain route, with no pictures
        }
        auto r = get_chunks_from_bytes_inner(data, filename, mode, window_size, overlap, sentences_per_chunk,
                                             paragraphs_per_page);
        if (!r) return std::move(r).error();
        return ChunksWithImages{std::move(r).value(), {}};
    });
}

Result<MarkdownWithImages> get_markdown_with_images_from_bytes(ByteView data, std::string_view filename) {
    return fault_guard([&]() -> Result<MarkdownWithImages> {
        const std::string ext = ext_of(filename);
        switch (format_of(ext)) {
            case Format::Html: return html::to_markdown_with_images_from_bytes(data);
            case Format::Pdf: return pdf::to_markdown_with_images_from_bytes(data);
            case Format::Docx: return docx::to_markdown_with_images_from_bytes(data);
            case Format::Pptx: return pptx::to_markdown_with_images_from_bytes(data);
            case Format::Odf: return odf::to_markdown_with_images_from_bytes(data, filename);
            case Format::Epub: return epub::to_markdown_with_images_from_bytes(data);
            case Format::Ipynb: return ipynb::to_markdown_with_images_from_bytes(data);
            case Format::Eml: return eml::to_markdown_with_images_from_bytes(data, filename);
            case Format::Msg: return msg::to_markdown_with_images_from_bytes(data);
            case Format::Xlsx: return xlsx::to_markdown_with_images_from_bytes(data, ext);
            case Format::Doc: return doc::to_markdown_with_images_from_bytes(data);
            case Format::Ppt: return ppt::to_markdown_with_images_from_bytes(data);
            default: break;  // the plain route, with no pictures
        }
        auto r = get_markdown_from_bytes_inner(data, filename);
        if (!r) return std::move(r).error();
        return MarkdownWithImages{std::move(r).value(), {}};
    });
}

}  // namespace brevora::dispatch
