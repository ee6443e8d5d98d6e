#include "modes/arg_rules.h"

namespace brevora::modes {

namespace {

using K = ChunkError::Kind;
constexpr ModeSet ANY = ModeSet::any();

// A new integer argument of a mode is checked by adding its row here.
constexpr ArgRule RULES[] = {
    // Document calls examine only the chosen mode's own arguments.
    {Checks::Document, Size::SentencesPerChunk, {Mode::Sentence}, Rule::Positive, K::InvalidArgument},
    {Checks::Document, Size::ParagraphsPerPage, {Mode::PageAware}, Rule::Positive, K::InvalidArgument},
    {Checks::Document, Size::WindowSize, {Mode::SlidingWindow}, Rule::Positive, K::InvalidArgument},
    {Checks::Document, Size::Overlap, {Mode::SlidingWindow}, Rule::BelowWindow, K::InvalidArgument},
    // Tables hold every size whatever the mode (the mode name is checked before).
    {Checks::Table, Size::RowsPerChunk, ANY, Rule::Positive, K::InvalidArgument},
    {Checks::Table, Size::WindowSize, ANY, Rule::Positive, K::InvalidArgument},
    {Checks::Table, Size::Overlap, ANY, Rule::BelowWindow, K::InvalidArgument},
    // Workbook chunkers hold the two sizes of every mode, before the mode name; then the window's.
    {Checks::Workbook, Size::RowsPerChunk, ANY, Rule::Positive, K::InvalidArgument},
    {Checks::Workbook, Size::MaxChunkChars, ANY, Rule::Positive, K::InvalidArgument},
    {Checks::WorkbookWindow, Size::WindowSize, {Mode::SlidingWindow}, Rule::Positive, K::InvalidArgument},
    {Checks::WorkbookWindow, Size::Overlap, {Mode::SlidingWindow}, Rule::BelowWindow, K::InvalidArgument},
    // The workbook stream holds only the chosen mode's own.
    {Checks::WorkbookStream, Size::RowsPerChunk, {Mode::Default, Mode::Row, Mode::Semantic}, Rule::Positive,
     K::InvalidArgument},
    {Checks::WorkbookStream, Size::WindowSize, {Mode::SlidingWindow}, Rule::Positive, K::InvalidArgument},
    {Checks::WorkbookStream, Size::Overlap, {Mode::SlidingWindow}, Rule::BelowWindow, K::InvalidArgument},
    {Checks::WorkbookStream, Size::MaxChunkChars, {Mode::Sheet, Mode::Table, Mode::PageAware}, Rule::Positive,
     K::InvalidArgument},
    // The bytes functions' page size, which a workbook does not read as rows.
    {Checks::WorkbookBytes, Size::ParagraphsPerPage, {Mode::PageAware}, Rule::Positive, K::InvalidArgument},
};

bool holds(const ArgRule& row, const SizeValues& sizes) {
    const uint64_t v = sizes[row.param];
    switch (row.rule) {
        case Rule::Positive: return v > 0;
        case Rule::BelowWindow: return v < sizes[Size::WindowSize];
    }
    return true;
}

// Names indexed by the enumerators' values; the asserts keep each table in step with its enum.
constexpr std::string_view SIZE_NAMES[] = {"window_size",        "overlap",        "sentences_per_chunk",
                                           "paragraphs_per_page", "rows_per_chunk", "max_chunk_chars"};
static_assert(std::size(SIZE_NAMES) == SIZE_COUNT && static_cast<size_t>(Size::MaxChunkChars) + 1 == SIZE_COUNT);
constexpr std::string_view CHECKS_NAMES[] = {"document",        "table",           "workbook",
                                             "workbook_window", "workbook_stream", "workbook_bytes"};
static_assert(std::size(CHECKS_NAMES) == static_cast<size_t>(Checks::WorkbookBytes) + 1);
constexpr std::string_view RULE_NAMES[] = {"positive", "below_window"};
static_assert(std::size(RULE_NAMES) == static_cast<size_t>(Rule::BelowWindow) + 1);

template <class E, size_t N>
std::string_view name_in(const std::string_view (&names)[N], E value) {
    const auto i = static_cast<size_t>(value);
    return i < N ? names[i] : std::string_view{};
}

}  // namespace

std::string_view size_name(Size size) { return name_in(SIZE_NAMES, size); }
std::string_view checks_name(Checks checks) { return name_in(CHECKS_NAMES, checks); }
std::string_view rule_name(Rule rule) { return name_in(RULE_NAMES, rule); }

std::span<const ArgRule> arg_rules() { return RULES; }

SizeValues sizes_of(const ModeParams& p) {
    SizeValues sizes;
    sizes[Size::WindowSize] = p.window_size;
    sizes[Size::Overlap] = p.overlap;
    sizes[Size::SentencesPerChunk] = p.sentences_per_chunk;
    sizes[Size::ParagraphsPerPage] = p.paragraphs_per_page;
    return sizes;
}

CallArgs call_args(const ModeParams& p) { return {p.mode, p.name, sizes_of(p)}; }

CallArgs row_call_args(const ModeParams& p, const SizeValues& sizes) {
    if (p.mode == Mode::Default) return {Mode::Row, mode_name(Mode::Row), sizes};
    return {p.mode, p.name, sizes};
}

std::string rule_message(const ArgRule& row) {
    std::string text(size_name(row.param));
    switch (row.rule) {
        case Rule::Positive: text += " must be greater than 0"; break;
        case Rule::BelowWindow: text.append(" must be less than ").append(size_name(Size::WindowSize)); break;
    }
    return text;
}

namespace {

// Indexed by Refusal's values. The texts are pinned for callers, who match them: every reader that
// flattens to Markdown (PDF, RTF, JSON, notebooks, e-mail, Outlook, OpenDocument) answers with the
// Markdown reader's "Unknown MD mode", and the lists name the modes in the order callers have
// always read, so none of them is rebuilt from the mode table.
constexpr std::string_view REFUSALS[] = {
    "Unknown TXT mode: {}",
    "Unknown MD mode: {}",
    "Unknown HTML mode: {}",
    "Unknown DOCX mode: {}",
    "Unknown PPTX mode: {}",
    "Unknown DOC mode: {}",
    "Unknown PPT mode: {}",
    R"(mode must be one of ["default", "structural", "section", "semantic", "sentence", "page_aware", )"
    R"("sliding_window"] for MD, got: '{}')",
    R"(mode must be one of ["default", "structural", "section", "semantic", "sentence", "page_aware", )"
    R"("sliding_window"] for EPUB, got: '{}')",
    "mode must be one of [default, page_aware, row, semantic, sheet, sliding_window, table] for XLSX, got: '{}'",
    "Unknown XLSX mode: {}",
    "Unknown XLSX streaming mode: {}",
    "mode must be 'row', 'default', 'sliding_window', or 'page_aware' for CSV",
};
static_assert(std::size(REFUSALS) == static_cast<size_t>(Refusal::Csv) + 1);

}  // namespace

std::string_view refusal_text(Refusal refusal) { return name_in(REFUSALS, refusal); }

ChunkError refuse_mode(Refusal refusal, std::string_view name) {
    const std::string_view text = refusal_text(refusal);
    std::string message(text);
    if (const size_t at = text.find("{}"); at != std::string_view::npos) message.replace(at, 2, name);
    return ChunkError::invalid_argument(std::move(message));
}

Status check_document(const ModeParams& params, Refusal refusal, ModeSet offered) {
    if (auto st = check(Checks::Document, params.mode, sizes_of(params)); !st) return st;
    if (!offered.has(params.mode)) return refuse_mode(refusal, params.name);
    return ok_status();
}

Status check(Checks checks, Mode mode, const SizeValues& sizes) {
    for (const ArgRule& row : RULES) {
        if (row.checks != checks || !row.modes.has(mode) || holds(row, sizes)) continue;
        return ChunkError{row.kind, rule_message(row)};
    }
    return ok_status();
}

}  // namespace brevora::modes
