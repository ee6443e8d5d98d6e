// The Workbook family (spreadsheets). Each function takes the arguments of its mode and fills in the
// rest of the spreadsheet argument list, so one table holds them all.
#include <cstdint>
#include <string>
#include <vector>

#include "call.h"
#include "iterators.h"
#include "formats/spreadsheet/spreadsheet.h"
#include "registry.h"
#include "scheme.h"

namespace brevora::py::families {

using namespace params;

namespace {

namespace core = ::brevora::spreadsheet;

constexpr const char* ITERATOR_CLASS = "XlsxStreamIterator";

const Param HEADERS{"include_headers", ArgKind::FlexBool};
const Param SHEETS{"sheet_names", ArgKind::StrList};
const Param SKIP_EMPTY{"skip_empty_rows", ArgKind::FlexBool};

using modes::Mode;

// chunk_{f}_{mode}
std::string mode_chunker_name(const formats::Format& f, Mode mode) {
    return "chunk_" + std::string(f.name) + mode_suffix(mode);
}

// The call's options, read by name: the "mode" argument, else the function's own mode; each
// argument the function takes, else the workbook family's default (one row, window 3, overlap 1,
// 2000 characters).
core::Options workbook_options(const Args& a, Mode fixed) {
    core::Options o;
    read_row_options(a, fixed, o);
    o.max_chunk_chars = a.u64_or(MAX_CHARS, o.max_chunk_chars);
    o.sheets.include_headers = a.flag(HEADERS);
    o.sheets.sheet_names = a.str_list(SHEETS);
    o.sheets.skip_empty_rows = a.flag(SKIP_EMPTY);
    return o;
}

// The parameters of a mode's own chunker after file_path, before the sheet options and after.
struct ModeParamsRow {
    Mode mode;
    std::vector<Param> before;  // the mode's sizes that come first
    std::vector<Param> after;   // ... and after the sheet options
};

// In the module's order.
const std::vector<ModeParamsRow>& mode_rows() {
    static const std::vector<ModeParamsRow> rows = {
        {Mode::Row, {ROWS}, {}},        {Mode::Semantic, {ROWS}, {}},
        {Mode::Table, {}, {MAX_CHARS}}, {Mode::Sheet, {}, {MAX_CHARS}},
        {Mode::PageAware, {}, {MAX_CHARS}}, {Mode::SlidingWindow, {WINDOW, OVERLAP}, {}},
    };
    return rows;
}

FunctionDef mode_chunker(const formats::Format& f, const ModeParamsRow& row) {
    std::vector<Param> params = {PATH};
    params.insert(params.end(), row.before.begin(), row.before.end());
    params.insert(params.end(), {HEADERS, SHEETS, SKIP_EMPTY});
    params.insert(params.end(), row.after.begin(), row.after.end());
    return {mode_chunker_name(f, row.mode), std::move(params),
            [chunk = f.workbook.chunk, mode = row.mode](Args& a) -> PyObject* {
                return run([&] { return chunk(a.str(PATH), workbook_options(a, mode)); });
            }};
}

// The full argument list, as the stream and picture functions take it.
std::vector<Param> all_params() { return {PATH, MODE, ROWS, WINDOW, OVERLAP, HEADERS, SHEETS, SKIP_EMPTY, MAX_CHARS}; }

FunctionDef stream(const formats::Format& f) {
    return {"stream_xlsx_chunks", all_params(),
            [stream = f.workbook.stream](Args& a) -> PyObject* {
                const core::Options options = workbook_options(a, Mode::Row);
                const uint64_t mark = runtime::kept_memory::large_mark();
                auto r = call_released([&] { return stream(a.str(PATH), options); });
                if (!r) return nullptr;
                if (!r->ok()) return to_py_err(std::move(*r).error());
                return iterators::from_engine_as(ITERATOR_CLASS, std::move(r->value()), mark);
            }};
}

// chunk_xlsx_with_images(file_path, mode, rows_per_chunk, window_size, overlap, include_headers,
//                        sheet_names, skip_empty_rows, max_chunk_chars)
FunctionDef chunk_with_images(const formats::Format& f) {
    return {"chunk_xlsx_with_images", all_params(),
            [chunk = f.workbook.chunk_pictures](Args& a) -> PyObject* {
                return run_with_images([&] { return chunk(a.str(PATH), workbook_options(a, Mode::Row)); });
            }};
}

FunctionDef to_markdown() {
    return {"xlsx_to_markdown",
            {PATH},
            [](Args& a) -> PyObject* {
                return run_markdown([&] { return core::to_markdown_from_path(a.str(PATH)); });
            }};
}

FunctionDef to_markdown_with_images() {
    return {"xlsx_to_markdown_with_images",
            {PATH},
            [](Args& a) -> PyObject* {
                return run_markdown_with_images(
                    [&] { return core::to_markdown_with_images_from_path(a.str(PATH)); });
            }};
}

}  // namespace

// The chunkers, the stream and the picture function run the format's checked entry points (`f`'s,
// from the format table). The picture function follows the stream function in the module's order,
// each Markdown function its plain twin.
bool register_workbook(Registrar& r, const formats::Format& f) {
    for (const ModeParamsRow& row : mode_rows())
        if (!r.add_function(mode_chunker(f, row))) return false;
    return r.add_function(stream(f)) && r.add_function(chunk_with_images(f)) && r.add_function(to_markdown()) &&
           r.add_function(to_markdown_with_images()) && iterators::register_source_class(r, ITERATOR_CLASS);
}

}  // namespace brevora::py::families
