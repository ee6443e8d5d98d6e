#include "formats/pdf/output/stream.h"

#include <deque>
#include <exception>
#include <new>
#include <utility>
#include <variant>

#include "text/blocks/markdown/block_stream.h"
#include "modes/markdown/structural_stream.h"
#include "formats/pdf/output/markdown.h"
#include "formats/pdf/parse.h"
#include "formats/pdf/pdf.h"
#include "modes/pipeline/pipeline.h"
#include "codecs/unicode.h"
#include "modes/meta_object.h"

namespace brevora::pdf::streaming {

namespace {

constexpr std::string_view PAGE_SEPARATOR = "\n\n---\n\n";

// The page Markdown not yet handed on, cut only after a blank line outside a code fence, so
// that a block running on over a page break stays whole.
class Incremental {
public:
    explicit Incremental(uint64_t total_pages) {
        document_metadata_ =
            share_document(std::move(modes::MetaObject(2).add("source_type", "pdf").add("total_pages", total_pages)).take());
    }

    void add_page(std::string_view page) {
        if (unicode::is_blank(page)) return;
        if (has_text_) markdown_ += PAGE_SEPARATOR;
        has_text_ = true;
        markdown_ += page;
    }

    // Moves every chunk that no later page can change into the ready queue; the final drain
    // releases everything, the prose still buffered and the merger's pending record included,
    // even when no Markdown is left to release.
    void drain(bool final) {
        size_t cut = 0;
        if (final) {
            cut = markdown_.size();
            resume_ = text::markdown::block_stream::ResumeTracker{};
        } else if (auto p = resume_.find(markdown_)) {
            cut = *p;
            resume_.cut(cut);
        }
        if (cut > 0) {
            std::string released = markdown_.substr(0, cut);
            markdown_.erase(0, cut);
            for (auto& r : records_.push(author_block::normalize(std::move(released)))) make_ready(std::move(r));
        }
        if (final)
            for (auto& r : records_.finish()) make_ready(std::move(r));
    }

    std::deque<Chunk>& ready() { return ready_; }
    bool has_text() const { return has_text_; }

private:
    void make_ready(text::markdown::SpannedRecord r) {
        ChunkRecordInput in = modes::pipeline::stamp(std::move(r), document_metadata_, std::nullopt);
        ready_.push_back(Chunk{std::move(in.content), std::string(record_kind_name(in.kind)), std::move(in.metadata),
                                   std::move(in.document)});
    }

    SharedDocument document_metadata_;
    modes::markdown::structural::StructuralStream records_;
    std::string markdown_;
    text::markdown::block_stream::ResumeTracker resume_;  // over markdown_
    std::deque<Chunk> ready_;
    bool has_text_ = false;
};

class ReaderPages final : public PageSource {
public:
    explicit ReaderPages(Reader reader) : reader_(std::move(reader)) {}
    std::optional<std::string> next_page() override { return reader_.next_page(); }
    uint64_t page_count() const override { return reader_.page_count(); }
    bool text_found() const override { return reader_.text_found(); }
    // A document that opened was decrypted with the empty password or is clear.
    bool encrypted() const override { return false; }
    const std::vector<std::string>& warnings() const override { return reader_.warnings(); }

private:
    Reader reader_;
};

SendFn sender(ResultSender& tx) {
    return [&tx](Result<Chunk> r) { return tx.send(std::move(r)); };
}

void run_default(const std::string& bytes, ResultSender& tx) {
    auto opened = Reader::open(bytes, true);
    if (auto* failed = std::get_if<pdf::document::OpenResult>(&opened)) {
        // A file that needs a password gets the same explanation in every function and mode.
        if (failed->needs_password) tx.send(diagnose(failed->locked_pages, true, {}));
        else tx.send(ChunkError::parse(std::move(failed->error)));
        return;
    }
    ReaderPages pages(std::move(std::get<Reader>(opened)));
    run_incremental(pages, sender(tx));
}

// The producer outlives the call: it owns the bytes and the mode's name its messages quote.
struct Deferred {
    std::string bytes;
    std::string name;
    modes::ModeParams params;

    Result<ChunkList> run() const {
        modes::ModeParams params = this->params;
        params.name = name;
        auto loaded = load(bytes, false, params.mode == modes::Mode::Default);
        if (!loaded) return std::move(loaded).error();
        return modes::pipeline::chunk(*loaded, params);
    }
};

void run_deferred(const Deferred& job, ResultSender& tx) {
    auto chunks = job.run();
    if (!chunks) {
        tx.send(std::move(chunks).error());
        return;
    }
    for (auto& c : *chunks)
        if (!tx.send(Result<Chunk>(std::move(c)))) break;
    release_chunks(*chunks);  // the receiver may be gone with many chunks unsent
}

}  // namespace

void run_incremental(PageSource& pages, const SendFn& send) {
    Incremental state(pages.page_count());
    auto& ready = state.ready();
    bool finished = false;
    for (;;) {
        if (!ready.empty()) {
            Chunk c = std::move(ready.front());
            ready.pop_front();
            if (!send(Result<Chunk>(std::move(c)))) return;
            continue;
        }
        if (finished) return;
        if (auto page = pages.next_page()) {
            state.add_page(*page);
            if (pages.text_found()) state.drain(false);
            continue;
        }
        finished = true;
        // Blocks of blanks only leave no text: the document reads as one without text, as the
        // whole-document loader has it.
        if (pages.text_found() && state.has_text()) {
            state.drain(true);
            continue;
        }
        send(diagnose(pages.page_count(), pages.encrypted(), pages.warnings()));
        return;
    }
}

std::unique_ptr<PdfChunkStream> stream_pages(std::unique_ptr<PageSource> pages) {
    std::shared_ptr<PageSource> shared = std::move(pages);  // the thread's body must be copyable
    return spawn_producer(CHANNEL_CAPACITY, [shared](ResultSender& tx) {
        run_incremental(*shared, sender(tx));
    });
}

std::unique_ptr<PdfChunkStream> stream_from_bytes(std::string bytes, const modes::ModeParams& params) {
    if (params.mode == modes::Mode::Default)
        return spawn_producer(CHANNEL_CAPACITY, [bytes = std::move(bytes)](ResultSender& tx) {
            run_default(bytes, tx);
        });
    Deferred job{std::move(bytes), std::string(params.name), params};
    return spawn_producer(CHANNEL_CAPACITY, [job = std::move(job)](ResultSender& tx) {
        run_deferred(job, tx);
    });
}

}  // namespace brevora::pdf::streaming
