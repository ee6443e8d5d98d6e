// The rules the integer arguments of a call are held to, in one table: which calls a rule holds,
// which argument, in which modes, what it requires, and the kind of error a refusal is. Each
// rule's message is written once (rule_message). The checks run where a call enters the core, at
// the format table, in the order its format's row states, for the document calls and the tables'
// and workbooks' alike. The engines below take their sizes as checked. The bindings hand the table
// to the stub generator, which documents the arguments from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "modes/mode.h"

namespace brevora::modes {

// The argument's name as callers write it: "window_size".
std::string_view size_name(Size size);

// A call's integer arguments by Size; an argument the call does not take is 0.
struct SizeValues {
    std::array<uint64_t, SIZE_COUNT> values{};
    uint64_t& operator[](Size s) { return values[static_cast<size_t>(s)]; }
    uint64_t operator[](Size s) const { return values[static_cast<size_t>(s)]; }
};

// The four sizes of a document call.
SizeValues sizes_of(const ModeParams& params);

// What the row families (tables and workbooks) take alike: the mode (Unknown for a name outside
// the mode table; `name` keeps the caller's text for the messages that quote it), rows per chunk,
// and the window. Each family's options value adds its own to these.
struct RowOptions {
    Mode mode = Mode::Row;
    std::string name = "row";
    uint64_t rows_per_chunk = 1;
    uint64_t window_size = 3;
    uint64_t overlap = 1;
    bool operator==(const RowOptions&) const = default;

    SizeValues sizes() const {
        SizeValues s;
        s[Size::RowsPerChunk] = rows_per_chunk;
        s[Size::WindowSize] = window_size;
        s[Size::Overlap] = overlap;
        return s;
    }
};

// A call's arguments as the checks read them: the mode, its name as the caller gave it (the
// refusals quote it), and the sizes.
struct CallArgs {
    Mode mode = Mode::Default;
    std::string_view name = {};
    SizeValues sizes = {};
};

// A document call's.
CallArgs call_args(const ModeParams& params);
// A row family's options value (one with `mode`, `name` and `sizes()`); it must outlive the result.
template <typename Options>
CallArgs call_args(const Options& o) {
    return {o.mode, o.name, o.sizes()};
}

// A row family's bytes call with the sizes its mapping gives: "default" read as "row", whose name
// the refusals then quote.
CallArgs row_call_args(const ModeParams& params, const SizeValues& sizes);

// An options value (one with `mode` and `name`) of its defaults, in the mode named `name`: Unknown
// for a name outside the mode table, the name kept for the messages that quote it.
template <typename Options>
Options options_in_mode(std::string_view name) {
    Options o;
    o.mode = mode_of(name);
    o.name = std::string(name);
    return o;
}

enum class Rule : uint8_t {
    Positive,     // not 0: "{} must be greater than 0"
    BelowWindow,  // less than the window_size of the same call: "{} must be less than window_size"
};

// The calls a row holds.
enum class Checks : uint8_t {
    Document,        // every document chunker
    Table,           // CSV and TSV
    Workbook,        // the spreadsheet chunkers: the sizes every mode holds, before the mode name
    WorkbookWindow,  // ... then the window's (the picture chunker: once the workbook has opened)
    WorkbookStream,  // the spreadsheet stream
    WorkbookBytes,   // a workbook through the bytes functions, before its arguments become rows
};

// "document", "table", "workbook", "workbook_window", "workbook_stream", "workbook_bytes".
std::string_view checks_name(Checks checks);
// "positive", "below_window".
std::string_view rule_name(Rule rule);

struct ArgRule {
    Checks checks;
    Size param;
    ModeSet modes;  // the modes whose calls it holds; ModeSet::any(): every call, an unknown mode too
    Rule rule;
    ChunkError::Kind kind;
};

// The table, in the order a call's rows are tried: the first that fails is the call's error.
std::span<const ArgRule> arg_rules();

// "window_size must be greater than 0", "overlap must be less than window_size".
std::string rule_message(const ArgRule& row);

// The first row of `checks` holding `mode` that `sizes` break, as its error.
Status check(Checks checks, Mode mode, const SizeValues& sizes);

// How a call is told that its family does not offer the mode it named. Each family keeps the text
// its callers have always read (refusal_text); refuse_mode builds every such message.
enum class Refusal : uint8_t {
    Txt,         // "Unknown TXT mode: {}"
    Md,          // "Unknown MD mode: {}": Markdown records, and every reader that flattens to Markdown
    Html,        // "Unknown HTML mode: {}"
    Docx,        // "Unknown DOCX mode: {}"
    Pptx,        // "Unknown PPTX mode: {}"
    Doc,         // "Unknown DOC mode: {}"
    Ppt,         // "Unknown PPT mode: {}"
    MdList,      // a Markdown file: the offered modes listed
    EpubList,    // an EPUB book: the offered modes listed
    XlsxList,    // a workbook's text chunkers: the offered modes listed
    Xlsx,        // a workbook's picture chunker
    XlsxStream,  // the workbook stream
    Csv,         // delimited tables: the offered modes listed, the name not quoted
};

// The refusal's text, "{}" standing for the mode's name as the caller gave it.
std::string_view refusal_text(Refusal refusal);

// InvalidArgument with the refusal's text for the mode named `name`.
ChunkError refuse_mode(Refusal refusal, std::string_view name);

// A document call's arguments, all at once: the chosen mode's own sizes (the Document rows), then
// the mode offered by `offered`, else the refusal.
Status check_document(const ModeParams& params, Refusal refusal, ModeSet offered = DOCUMENT_MODES);

}  // namespace brevora::modes
