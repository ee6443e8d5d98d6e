// Python functions of spreadsheets. Each function takes the arguments of its mode and fills in the
// rest of the spreadsheet argument list, so one table holds them all.
#include <cstdint>
#include <string>
#include <vector>

#include "base/core_limits.h"
#include "call.h"
#include "iterators.h"
#include "formats/xlsx/xlsx.h"
#include "registry.h"

namespace brevora::py::formats::xlsx {

namespace {

namespace core = ::brevora::xlsx;

// Used both to register the class and to find it again when a stream is made; the two must match,
// or from_engine_as raises RuntimeError.
constexpr const char* kIteratorClass = "XlsxStreamIterator";

// Shared parameter descriptions. A body reads its arguments by position in its own list, so the
// same parameter has different indexes in different functions: sheet_names is 3 in rows_mode but 2
// in chars_mode. Reordering a list means renumbering its body.
const Param kPath{"file_path", ArgKind::Str};
const Param kMode{"mode", ArgKind::Str};
const Param kRows{"rows_per_chunk", ArgKind::U64};
const Param kWindow{"window_size", ArgKind::U64};
const Param kOverlap{"overlap", ArgKind::U64};
const Param kHeaders{"include_headers", ArgKind::FlexBool};
const Param kSheets{"sheet_names", ArgKind::StrList};
const Param kSkipEmpty{"skip_empty_rows", ArgKind::FlexBool};
const Param kMaxChars{"max_chunk_chars", ArgKind::U64};

// The modes taking rows_per_chunk (row, semantic): window 3, overlap 1, the default chunk size.
FunctionDef rows_mode(const char* name, const char* mode) {
    // The body keeps `mode` as a bare pointer, so the string must live as long as the function;
    // the callers below pass literals.
    return {name,
            {kPath, kRows, kHeaders, kSheets, kSkipEmpty},
            [mode](Args& a) -> PyObject* {
                // The list becomes a local vector first, so the inner lambda can move it into the
                // core call. That leaves it empty, so the lambda must run only once.
                std::vector<std::string> sheets = a.str_list(3);
                return run([&] {
                    // Called with 50 rows, headers on and skipping off, chunk_xlsx_row passes
                    // "row", 50, 3, 1, true, the sheets, false and the default size.
                    return core::chunk(a.str(0), mode, a.u64(1), 3, 1, a.flag(2), std::move(sheets), a.flag(4),
                                       limits::SHEET_CHUNK_DEFAULT_CHARS);
                });
            },
            ""};
}

// The modes taking max_chunk_chars (table, sheet, page_aware): one row, window 3, overlap 1.
FunctionDef chars_mode(const char* name, const char* mode) {
    return {name,
            {kPath, kHeaders, kSheets, kSkipEmpty, kMaxChars},
            [mode](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(2);
                return run([&] {
                    // Without rows_per_chunk in the list, the headers flag moves up to index 1 and
                    // the size limit is read from 4; the literals 1, 3, 1 fill rows, window and
                    // overlap.
                    return core::chunk(a.str(0), mode, 1, 3, 1, a.flag(1), std::move(sheets), a.flag(3), a.u64(4));
                });
            },
            ""};
}

FunctionDef sliding_window() {
    return {"chunk_xlsx_sliding_window",
            {kPath, kWindow, kOverlap, kHeaders, kSheets, kSkipEmpty},
            [](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(4);
                return run([&] {
                    // Rows per chunk is fixed at 1, while window and overlap come from the caller:
                    // a window of 5 with overlap 2 reaches the core as 1, 5, 2.
                    return core::chunk(a.str(0), "sliding_window", 1, a.u64(1), a.u64(2), a.flag(3), std::move(sheets),
                                       a.flag(5), limits::SHEET_CHUNK_DEFAULT_CHARS);
                });
            },
            ""};
}

FunctionDef stream() {
    // Takes the mode from the caller and the full argument list, so no value is filled in here and
    // indexes 0 to 8 follow the core's own order.
    return {"stream_xlsx_chunks",
            {kPath, kMode, kRows, kWindow, kOverlap, kHeaders, kSheets, kSkipEmpty, kMaxChars},
            [](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(6);
                auto r = call_released([&] {
                    return core::stream_from_path(a.str(0), a.str(1), a.u64(2), a.u64(3), a.u64(4), a.flag(5),
                                                  std::move(sheets), a.flag(7), a.u64(8));
                });
                // Two failures are kept apart: an empty `r` means a Python exception is already
                // set, while a core error still has to be turned into one.
                if (!r) return nullptr;
                if (!r->ok()) return to_py_err(std::move(*r).error());
                // The source moves into the iterator, which owns it from here on and steps it as
                // Python asks for chunks.
                return iterators::from_engine_as(kIteratorClass, std::move(r->value()));
            },
            ""};
}

// chunk_xlsx_with_images(file_path, mode, rows_per_chunk, window_size, overlap, include_headers,
//                        sheet_names, skip_empty_rows, max_chunk_chars)
FunctionDef chunk_with_images() {
    // Same parameters and indexes as the stream function, so a change to one list or its numbering
    // belongs in both; here the whole result is produced during the call.
    return {"chunk_xlsx_with_images",
            {kPath, kMode, kRows, kWindow, kOverlap, kHeaders, kSheets, kSkipEmpty, kMaxChars},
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
            {kPath},
            [](Args& a) -> PyObject* { return run_markdown([&] { return core::to_markdown_from_path(a.str(0)); }); },
            ""};
}

FunctionDef to_markdown_with_images() {
    return {"xlsx_to_markdown_with_images",
            {kPath},
            [](Args& a) -> PyObject* {
                return run_markdown_with_images([&] { return core::to_markdown_with_images_from_path(a.str(0)); });
            },
            ""};
}

}  // namespace

// The picture function follows the stream function in the module's order, each Markdown function
// its plain twin.
bool register_functions(Registrar& r) {
    // The iterator class can come last because its name is looked up when a stream is made, not
    // when the function is added. If any add fails, the class is not registered.
    return r.add_function(rows_mode("chunk_xlsx_row", "row")) &&
           r.add_function(rows_mode("chunk_xlsx_semantic", "semantic")) &&
           r.add_function(chars_mode("chunk_xlsx_table", "table")) &&
           r.add_function(chars_mode("chunk_xlsx_sheet", "sheet")) &&
           r.add_function(chars_mode("chunk_xlsx_page_aware", "page_aware")) && r.add_function(sliding_window()) &&
           r.add_function(stream()) && r.add_function(chunk_with_images()) && r.add_function(to_markdown()) &&
           r.add_function(to_markdown_with_images()) && iterators::register_source_class(r, kIteratorClass);
}

}  // namespace brevora::py::formats::xlsx
