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

}  // namespace

std::string_view size_name(Size size) {
    switch (size) {
        case Size::WindowSize: return "window_size";
        case Size::Overlap: return "overlap";
        case Size::SentencesPerChunk: return "sentences_per_chunk";
        case Size::ParagraphsPerPage: return "paragraphs_per_page";
        case Size::RowsPerChunk: return "rows_per_chunk";
        case Size::MaxChunkChars: return "max_chunk_chars";
    }
    return {};
}

std::string_view checks_name(Checks checks) {
    switch (checks) {
        case Checks::Document: return "document";
        case Checks::Table: return "table";
        case Checks::Workbook: return "workbook";
        case Checks::WorkbookWindow: return "workbook_window";
        case Checks::WorkbookStream: return "workbook_stream";
        case Checks::WorkbookBytes: return "workbook_bytes";
    }
    return {};
}

std::string_view rule_name(Rule rule) {
    switch (rule) {
        case Rule::Positive: return "positive";
        case Rule::BelowWindow: return "below_window";
    }
    return {};
}

std::span<const ArgRule> arg_rules() { return RULES; }

SizeValues sizes_of(const ModeParams& p) {
    SizeValues sizes;
    sizes[Size::WindowSize] = p.window_size;
    sizes[Size::Overlap] = p.overlap;
    sizes[Size::SentencesPerChunk] = p.sentences_per_chunk;
    sizes[Size::ParagraphsPerPage] = p.paragraphs_per_page;
    return sizes;
}

std::string rule_message(const ArgRule& row) {
    std::string text(size_name(row.param));
    switch (row.rule) {
        case Rule::Positive: text += " must be greater than 0"; break;
        case Rule::BelowWindow: text.append(" must be less than ").append(size_name(Size::WindowSize)); break;
    }
    return text;
}

Status check(Checks checks, Mode mode, const SizeValues& sizes) {
    for (const ArgRule& row : RULES) {
        if (row.checks != checks || !row.modes.has(mode) || holds(row, sizes)) continue;
        return ChunkError{row.kind, rule_message(row)};
    }
    return ok_status();
}

}  // namespace brevora::modes
