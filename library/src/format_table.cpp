#include "format_table.h"

#include <array>
#include <optional>
#include <utility>

#include "base/file_io.h"

#include "formats/csv/csv.h"
#include "formats/doc/doc.h"
#include "formats/docx/docx.h"
#include "formats/mail/mail.h"
#include "formats/epub/epub.h"
#include "formats/html/html.h"
#include "formats/ipynb/ipynb.h"
#include "formats/json/json.h"
#include "formats/md/md.h"
#include "formats/msg/msg.h"
#include "formats/odf/odf.h"
#include "formats/pdf/pdf.h"
#include "formats/ppt/ppt.h"
#include "formats/pptx/pptx.h"
#include "formats/rtf/rtf.h"
#include "formats/txt/txt.h"
#include "formats/spreadsheet/spreadsheet.h"

namespace brevora {

namespace {

using formats::BytesMarkdown;
using formats::CheckAt;
using formats::CheckOrder;
using formats::CheckStep;
using formats::Format;
using modes::CallArgs;
using modes::ModeParams;

// The stage a failed check waits for, and the call's error.
struct Failure {
    CheckAt at;
    ChunkError error;
};

// The call's arguments by the form's steps, in order: the first that fails.
std::optional<Failure> failure_of(const Format& f, const CheckOrder& order, const CallArgs& a) {
    for (const CheckStep& step : order.steps()) {
        if (step.on == CheckStep::On::Sizes) {
            if (auto st = modes::check(step.rows, a.mode, a.sizes); !st) return Failure{step.at, std::move(st).error()};
        } else if (!f.modes.has(a.mode)) {
            return Failure{step.at, modes::refuse_mode(step.refusal.value_or(f.args.refusal), a.name)};
        }
    }
    return std::nullopt;
}

template <typename T>
Status status_of(Result<T> r) {
    if (!r) return std::move(r).error();
    return ok_status();
}

// The form's arguments checked in its order: ok, the failed check's error, or what reading the
// document up to the failed check's stage reports (`reach`), which comes first.
template <typename Reach>
Status checked(const Format& f, const CheckOrder& order, const CallArgs& a, Reach&& reach) {
    auto failed = failure_of(f, order, a);
    if (!failed) return ok_status();
    if (failed->at == CheckAt::FirstStep) return ok_status();
    if (auto st = reach(failed->at); !st) return st;
    return std::move(failed->error);
}

// A bytes form's reading up to `at`: only loading stands before a check, by the format's load test
// or else by the form's Markdown counterpart `markdown`, which loads the document as the form does,
// on the call's context.
Status bytes_reach(const Format& f, CheckAt at, ByteView data, std::string_view filename,
                   const formats::BytesMarkdown& markdown, CallContext& call) {
    if (at != CheckAt::Loaded) return ok_status();
    if (f.args.load) return f.args.load(data, filename);
    if (!markdown) return ok_status();
    return status_of(markdown(data, filename, call));
}

// A path form's reading up to `at`: its path test, then the file opened (not read: opening it
// reports all that reading it would report first), then for `Loaded` the file read and the
// format's load test; a format without one loads by the form's Markdown counterpart `markdown`,
// which tests, reads and loads the path as the form does.
Status path_reach(const Format& f, CheckAt at, std::string_view path,
                  Result<std::string> (*markdown)(std::string_view)) {
    if (at == CheckAt::Call) return ok_status();
    if (at == CheckAt::Loaded && !f.args.load) return markdown ? status_of(markdown(path)) : ok_status();
    if (f.args.path_test)
        if (auto st = f.args.path_test(path); !st) return st;
    if (at == CheckAt::PathTested) return ok_status();
    if (at == CheckAt::Opened) return check_readable(path);
    auto data = read_whole_file(path);
    if (!data) return std::move(data).error();
    return f.args.load(ByteView(*data), path);
}

// The Markdown counterparts of the picture forms, which load the pictures as those forms do.
Result<std::string> markdown_of(Result<MarkdownWithImages> r) {
    if (!r) return std::move(r).error();
    return std::string();
}
template <const Format* F>
Result<std::string> path_markdown_pictures(std::string_view path) {
    return markdown_of(F->path.markdown_pictures(path));
}
template <const Format* F>
Result<std::string> bytes_markdown_pictures(ByteView data, std::string_view filename, CallContext& call) {
    return markdown_of(F->bytes.markdown_pictures(data, filename, call));
}

// A bytes form's arguments as the format's reader takes them.
CallArgs bytes_args(const Format& f, const ModeParams& p) {
    return f.args.mapped ? f.args.mapped(p) : modes::call_args(p);
}

// A format's entry points behind the check of their arguments; each form checked in its order.
// Every refusal a call can meet is made here, but a live stream's (`CheckAt::FirstStep`).
template <const Format* F>
struct Boundary {
    static const CheckOrder& stream_order() { return F->args.path_stream ? *F->args.path_stream : F->args.path; }

    static Status bytes_form(const CheckOrder& order, ByteView data, std::string_view filename, const CallArgs& a,
                             CallContext& call) {
        return checked(*F, order, a,
                       [&](CheckAt at) { return bytes_reach(*F, at, data, filename, F->bytes.markdown, call); });
    }
    // A bytes form outside a call's context (a producer, a table's bytes): one made for it.
    static Status bytes_form(const CheckOrder& order, ByteView data, const CallArgs& a) {
        CallContext call(data.size());
        return bytes_form(order, data, {}, a, call);
    }
    static Status bytes_with_pictures(ByteView data, std::string_view filename, const CallArgs& a, CallContext& call) {
        const BytesMarkdown markdown =
            F->bytes.markdown_pictures ? BytesMarkdown(&bytes_markdown_pictures<F>) : F->bytes.markdown;
        return checked(*F, F->args.bytes_pictures, a,
                       [&](CheckAt at) { return bytes_reach(*F, at, data, filename, markdown, call); });
    }
    static Status path_form(const CheckOrder& order, std::string_view path, const CallArgs& a) {
        return checked(*F, order, a, [&](CheckAt at) { return path_reach(*F, at, path, F->path.markdown); });
    }
    static Status path_with_pictures(std::string_view path, const CallArgs& a) {
        auto markdown = F->path.markdown_pictures ? &path_markdown_pictures<F> : F->path.markdown;
        return checked(*F, F->args.path_pictures, a, [&](CheckAt at) { return path_reach(*F, at, path, markdown); });
    }

    static Result<ChunkList> bytes_chunk(ByteView data, std::string_view filename, const ModeParams& p,
                                         CallContext& call) {
        if (auto st = bytes_form(F->args.bytes, data, filename, bytes_args(*F, p), call); !st)
            return std::move(st).error();
        return F->bytes.chunk(data, filename, p, call);
    }
    static Result<ChunksWithImages> bytes_pictures(ByteView data, std::string_view filename, const ModeParams& p,
                                                   CallContext& call) {
        if (auto st = bytes_with_pictures(data, filename, bytes_args(*F, p), call); !st) return std::move(st).error();
        return F->bytes.chunk_pictures(data, filename, p, call);
    }
    static Status bytes_produce(ByteView data, const ModeParams& p, const ChunkBatchSink& sink) {
        if (auto st = bytes_form(F->args.bytes, data, bytes_args(*F, p)); !st) return st;
        return F->bytes.produce(data, p, sink);
    }
    static Result<ChunkList> path_chunk(std::string_view path, const ModeParams& p) {
        if (auto st = path_form(F->args.path, path, modes::call_args(p)); !st) return std::move(st).error();
        return F->path.chunk(path, p);
    }
    static Result<ChunkList> path_stream(std::string_view path, const ModeParams& p) {
        if (auto st = path_form(stream_order(), path, modes::call_args(p)); !st) return std::move(st).error();
        return F->path.stream(path, p);
    }
    static Result<ChunksWithImages> path_pictures(std::string_view path, const ModeParams& p) {
        if (auto st = path_with_pictures(path, modes::call_args(p)); !st) return std::move(st).error();
        return F->path.chunk_pictures(path, p);
    }
    static Status path_produce(std::string_view path, const ModeParams& p, const ChunkBatchSink& sink) {
        if (auto st = path_form(F->args.path, path, modes::call_args(p)); !st) return st;
        return F->path.produce(path, p, sink);
    }
    static Result<std::unique_ptr<ChunkSource>> path_live_stream(std::string_view path, const ModeParams& p) {
        if (auto st = path_form(stream_order(), path, modes::call_args(p)); !st) return std::move(st).error();
        return F->path.live_stream(path, p);
    }
    static Result<ChunkList> table_chunk(std::string_view path, const modes::TableOptions& o) {
        if (auto st = path_form(F->args.path, path, modes::call_args(o)); !st) return std::move(st).error();
        return F->table.chunk(path, o);
    }
    static Result<ChunkList> table_chunk_bytes(ByteView data, const modes::TableOptions& o) {
        if (auto st = bytes_form(F->args.bytes, data, modes::call_args(o)); !st) return std::move(st).error();
        return F->table.chunk_bytes(data, o);
    }
    static Status table_produce(std::string_view path, const modes::TableOptions& o, const ChunkBatchSink& sink) {
        if (auto st = path_form(F->args.path, path, modes::call_args(o)); !st) return st;
        return F->table.produce(path, o, sink);
    }
    static Status table_produce_bytes(ByteView data, const modes::TableOptions& o, const ChunkBatchSink& sink) {
        if (auto st = bytes_form(F->args.bytes, data, modes::call_args(o)); !st) return st;
        return F->table.produce_bytes(data, o, sink);
    }
    static Result<ChunkList> workbook_chunk(std::string_view path, const modes::WorkbookOptions& o) {
        if (auto st = path_form(F->args.path, path, modes::call_args(o)); !st) return std::move(st).error();
        return F->workbook.chunk(path, o);
    }
    static Result<std::unique_ptr<ChunkSource>> workbook_stream(std::string_view path,
                                                                const modes::WorkbookOptions& o) {
        if (auto st = path_form(stream_order(), path, modes::call_args(o)); !st) return std::move(st).error();
        return F->workbook.stream(path, o);
    }
    static Result<ChunksWithImages> workbook_pictures(std::string_view path, const modes::WorkbookOptions& o) {
        if (auto st = path_with_pictures(path, modes::call_args(o)); !st) return std::move(st).error();
        return F->workbook.chunk_pictures(path, o);
    }
};

// The format's row with every entry point that takes arguments behind the boundary.
template <const Format* F>
Format checked_row() {
    using B = Boundary<F>;
    Format f = *F;
    f.bytes.chunk = &B::bytes_chunk;
    if (f.bytes.chunk_pictures) f.bytes.chunk_pictures = &B::bytes_pictures;
    if (f.bytes.produce) f.bytes.produce = &B::bytes_produce;
    if (f.path.chunk) f.path.chunk = &B::path_chunk;
    if (f.path.stream) f.path.stream = &B::path_stream;
    if (f.path.chunk_pictures) f.path.chunk_pictures = &B::path_pictures;
    if (f.path.produce) f.path.produce = &B::path_produce;
    if (f.path.live_stream) f.path.live_stream = &B::path_live_stream;
    if (f.table.chunk) f.table.chunk = &B::table_chunk;
    if (f.table.chunk_bytes) f.table.chunk_bytes = &B::table_chunk_bytes;
    if (f.table.produce) f.table.produce = &B::table_produce;
    if (f.table.produce_bytes) f.table.produce_bytes = &B::table_produce_bytes;
    if (f.workbook.chunk) f.workbook.chunk = &B::workbook_chunk;
    if (f.workbook.stream) f.workbook.stream = &B::workbook_stream;
    if (f.workbook.chunk_pictures) f.workbook.chunk_pictures = &B::workbook_pictures;
    return f;
}

// In the order the Python module registers their functions.
constexpr const Format* FORMATS[] = {
    &docx::FORMAT,
    &doc::FORMAT,
    &csv::FORMAT,
    &html::FORMAT,
    &md::FORMAT,
    &msg::FORMAT,
    &mail::FORMAT,
    &odf::FORMAT,
    &json::FORMAT,
    &epub::FORMAT,
    &ipynb::FORMAT,
    &rtf::FORMAT,
    &pdf::FORMAT,
    &ppt::FORMAT,
    &pptx::FORMAT,
    &txt::FORMAT,
    &spreadsheet::FORMAT,
};
constexpr size_t FORMAT_COUNT = std::size(FORMATS);

template <size_t... I>
std::array<Format, FORMAT_COUNT> checked_rows(std::index_sequence<I...>) {
    return {checked_row<FORMATS[I]>()...};
}

// The rows callers reach, each format's behind the boundary.
struct Table {
    std::array<Format, FORMAT_COUNT> rows = checked_rows(std::make_index_sequence<FORMAT_COUNT>());
    std::array<const Format*, FORMAT_COUNT> pointers = [this] {
        std::array<const Format*, FORMAT_COUNT> out{};
        for (size_t i = 0; i < FORMAT_COUNT; ++i) out[i] = &rows[i];
        return out;
    }();
};

// Made at the first call, so no start-up order matters.
const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

std::span<const formats::Format* const> format_table() { return table().pointers; }

const formats::Format* format_for_extension(std::string_view ext) {
    for (const formats::Format* f : table().pointers)
        if (f->claims(ext)) return f;
    return nullptr;
}

}  // namespace brevora
