// The Workbook family (spreadsheets). Each function takes the arguments of its mode and fills in the
// rest of the spreadsheet argument list, so one table holds them all.
#include <cstdint>
#include <string>
#include <vector>

#include "base/core_limits.h"
#include "call.h"
#include "iterators.h"
#include "formats/xlsx/xlsx.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::families {

using namespace params;

namespace {

namespace core = ::brevora::xlsx;

constexpr const char* ITERATOR_CLASS = "XlsxStreamIterator";

const Param HEADERS{"include_headers", ArgKind::FlexBool};
const Param SHEETS{"sheet_names", ArgKind::StrList};
const Param SKIP_EMPTY{"skip_empty_rows", ArgKind::FlexBool};

using modes::Mode;

// chunk_{f}_{mode}
std::string mode_chunker_name(const formats::Format& f, Mode mode) {
    return "chunk_" + std::string(f.name) + mode_suffix(mode);
}

// The modes taking rows_per_chunk (row, semantic): window 3, overlap 1, the default chunk size.
FunctionDef rows_mode(const formats::Format& f, Mode m) {
    const std::string_view mode = modes::mode_name(m);
    return {mode_chunker_name(f, m),
            {PATH, ROWS, HEADERS, SHEETS, SKIP_EMPTY},
            [mode](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(3);
                return run([&] {
                    return core::chunk(a.str(0), mode, a.u64(1), 3, 1, a.flag(2), std::move(sheets), a.flag(4),
                                       limits::SHEET_CHUNK_DEFAULT_CHARS);
                });
            },
            ""};
}

// The modes taking max_chunk_chars (table, sheet, page_aware): one row, window 3, overlap 1.
FunctionDef chars_mode(const formats::Format& f, Mode m) {
    const std::string_view mode = modes::mode_name(m);
    return {mode_chunker_name(f, m),
            {PATH, HEADERS, SHEETS, SKIP_EMPTY, MAX_CHARS},
            [mode](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(2);
                return run([&] {
                    return core::chunk(a.str(0), mode, 1, 3, 1, a.flag(1), std::move(sheets), a.flag(3), a.u64(4));
                });
            },
            ""};
}

FunctionDef sliding_window(const formats::Format& f) {
    return {mode_chunker_name(f, Mode::SlidingWindow),
            {PATH, WINDOW, OVERLAP, HEADERS, SHEETS, SKIP_EMPTY},
            [](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(4);
                return run([&] {
                    return core::chunk(a.str(0), modes::mode_name(Mode::SlidingWindow), 1, a.u64(1), a.u64(2), a.flag(3), std::move(sheets),
                                       a.flag(5), limits::SHEET_CHUNK_DEFAULT_CHARS);
                });
            },
            ""};
}

// The full argument list, as the stream and picture functions take it.
std::vector<Param> all_params() { return {PATH, MODE, ROWS, WINDOW, OVERLAP, HEADERS, SHEETS, SKIP_EMPTY, MAX_CHARS}; }

FunctionDef stream() {
    return {"stream_xlsx_chunks", all_params(),
            [](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(6);
                const uint64_t mark = runtime::kept_memory::large_mark();
                auto r = call_released([&] {
                    return core::stream_from_path(a.str(0), a.str(1), a.u64(2), a.u64(3), a.u64(4), a.flag(5),
                                                  std::move(sheets), a.flag(7), a.u64(8));
                });
                if (!r) return nullptr;
                if (!r->ok()) return to_py_err(std::move(*r).error());
                return iterators::from_engine_as(ITERATOR_CLASS, std::move(r->value()), mark);
            },
            ""};
}

// chunk_xlsx_with_images(file_path, mode, rows_per_chunk, window_size, overlap, include_headers,
//                        sheet_names, skip_empty_rows, max_chunk_chars)
FunctionDef chunk_with_images() {
    return {"chunk_xlsx_with_images", all_params(),
            [](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(6);
                return run_with_images([&] {
                    return core::chunk_with_images(a.str(0), a.str(1), a.u64(2), a.u64(3), a.u64(4), a.flag(5),
                                                   std::move(sheets), a.flag(7), a.u64(8));
                });
            },
            ""};
}

FunctionDef to_markdown() {
    return {"xlsx_to_markdown",
            {PATH},
            [](Args& a) -> PyObject* { return run_markdown([&] { return core::to_markdown_from_path(a.str(0)); }); },
            ""};
}

FunctionDef to_markdown_with_images() {
    return {"xlsx_to_markdown_with_images",
            {PATH},
            [](Args& a) -> PyObject* {
                return run_markdown_with_images([&] { return core::to_markdown_with_images_from_path(a.str(0)); });
            },
            ""};
}

}  // namespace

// The picture function follows the stream function in the module's order, each Markdown function
// its plain twin.
bool register_workbook(Registrar& r, const formats::Format& f) {
    return r.add_function(rows_mode(f, Mode::Row)) && r.add_function(rows_mode(f, Mode::Semantic)) &&
           r.add_function(chars_mode(f, Mode::Table)) && r.add_function(chars_mode(f, Mode::Sheet)) &&
           r.add_function(chars_mode(f, Mode::PageAware)) && r.add_function(sliding_window(f)) &&
           r.add_function(stream()) && r.add_function(chunk_with_images()) && r.add_function(to_markdown()) &&
           r.add_function(to_markdown_with_images()) && iterators::register_source_class(r, ITERATOR_CLASS);
}

}  // namespace brevora::py::families
