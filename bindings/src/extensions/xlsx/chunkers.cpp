// Python functions of spreadsheets. Each function takes the arguments of its mode and fills in the
// rest of the spreadsheet argument list, so one table holds them all.
#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"
#include "formats/xlsx/xlsx.h"
#include "registry.h"

namespace brevora::py::extensions::xlsx::chunkers {

namespace {

namespace core = ::brevora::xlsx;

const Param kPath{"file_path", ArgKind::Str};
const Param kRows{"rows_per_chunk", ArgKind::U64};
const Param kHeaders{"include_headers", ArgKind::FlexBool};
const Param kSheets{"sheet_names", ArgKind::StrList};
const Param kSkipEmpty{"skip_empty_rows", ArgKind::FlexBool};
const Param kMode{"mode", ArgKind::Str};
const Param kWindow{"window_size", ArgKind::U64};
const Param kOverlap{"overlap", ArgKind::U64};
const Param kMaxChars{"max_chunk_chars", ArgKind::U64};

FunctionDef chunk_row() {
    return {"chunk_xlsx_row",
            {kPath, kRows, kHeaders, kSheets, kSkipEmpty},
            [](Args& a) -> PyObject* {
                std::vector<std::string> sheets = a.str_list(3);
                return run([&] {
                    return core::chunk(a.str(0), "row", a.u64(1), 3, 1, a.flag(2), std::move(sheets), a.flag(4), 2000);
                });
            },
            ""};
}

// chunk_xlsx_with_images(file_path, mode, rows_per_chunk, window_size, overlap, include_headers,
//                        sheet_names, skip_empty_rows, max_chunk_chars)
FunctionDef chunk_with_images() {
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
    return r.add_function(chunk_row()) && r.add_function(chunk_with_images()) && r.add_function(to_markdown()) &&
           r.add_function(to_markdown_with_images());
}

}  // namespace brevora::py::extensions::xlsx::chunkers
