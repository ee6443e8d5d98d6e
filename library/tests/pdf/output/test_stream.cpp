// The PDF chunk stream: page-by-page release over an instrumented page source (order, back
// pressure, a dropped receiver, a fault mid-document), and the streamed results against the
// whole-document chunkers over real PDFs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "formats/pdf/output/markdown.h"
#include "formats/pdf/pdf.h"
#include "formats/pdf/output/stream.h"
#include "modes/pipeline/pipeline.h"
#include "codecs/unicode.h"
#include "pdf_builder.h"

namespace brevora::pdf::streaming {
namespace {

using namespace std::chrono_literals;

// Pages handed out in order; every read is logged, a fault can be planted on one page, and text
// counts as found from page `text_from` on (earlier pages hold only pictures).
class FakePages final : public PageSource {
public:
    struct Shared {
        std::mutex mu;
        std::vector<std::string> log;
        std::atomic<size_t> reads{0};
        void note(std::string e) {
            std::lock_guard lock(mu);
            log.push_back(std::move(e));
        }
    };

    FakePages(std::vector<std::string> pages, std::shared_ptr<Shared> shared, size_t fault_at = 0,
              size_t text_from = 1)
        : pages_(std::move(pages)), shared_(std::move(shared)), fault_at_(fault_at), text_from_(text_from) {}

    std::optional<std::string> next_page() override {
        if (next_ == pages_.size()) return std::nullopt;
        size_t k = ++next_;
        shared_->reads = k;
        shared_->note("read " + std::to_string(k));
        if (k == fault_at_) throw std::runtime_error("bad page " + std::to_string(k));
        if (k >= text_from_) text_found_ = true;
        return pages_[k - 1];
    }
    uint64_t page_count() const override { return pages_.size(); }
    bool text_found() const override { return text_found_; }
    bool encrypted() const override { return false; }
    const std::vector<std::string>& warnings() const override { return warnings_; }

private:
    std::vector<std::string> pages_;
    std::shared_ptr<FakePages::Shared> shared_;
    size_t fault_at_, text_from_, next_ = 0;
    bool text_found_ = false;
    std::vector<std::string> warnings_;
};

std::string fence(const std::string& text) { return "```\n" + text + "\n```"; }

// Page k holds `n` code blocks "p{k} b{i}", each its own chunk.
std::vector<std::string> fenced_pages(size_t pages, size_t n) {
    std::vector<std::string> out;
    for (size_t k = 1; k <= pages; ++k) {
        std::string page;
        for (size_t i = 1; i <= n; ++i) {
            if (i > 1) page += "\n\n";
            page += fence("p" + std::to_string(k) + " b" + std::to_string(i));
        }
        out.push_back(page);
    }
    return out;
}

std::vector<Result<Chunk>> run_all(PageSource& pages, FakePages::Shared* log = nullptr) {
    std::vector<Result<Chunk>> out;
    run_incremental(pages, [&](Result<Chunk> r) {
        if (log) log->note(r ? "send " + r->content : "error");
        out.push_back(std::move(r));
        return true;
    });
    return out;
}

std::vector<Result<Chunk>> drain(PdfChunkStream& s) {
    std::vector<Result<Chunk>> out;
    while (auto r = s.next()) out.push_back(std::move(*r));
    return out;
}

size_t thread_count() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(PdfStream, ChunksOfAPageAreSentBeforeTheNextPageIsRead) {
    auto shared = std::make_shared<FakePages::Shared>();
    FakePages pages(fenced_pages(4, 2), shared);
    auto results = run_all(pages, shared.get());
    ASSERT_EQ(results.size(), 8u);
    auto at = [&](const std::string& e) {
        auto it = std::find(shared->log.begin(), shared->log.end(), e);
        EXPECT_NE(it, shared->log.end()) << e;
        return it - shared->log.begin();
    };
    // The builder holds a block until the next one shows it complete, so a page's chunks may wait
    // for the next page, never longer: page k's chunks are all out before page k + 2 is read.
    for (int k = 1; k <= 2; ++k)
        for (const char* b : {" b1", " b2"})
            EXPECT_LT(at("send " + fence("p" + std::to_string(k) + b)), at("read " + std::to_string(k + 2))) << k << b;
    EXPECT_LT(at("send " + fence("p1 b1")), at("read 3"));
}

TEST(PdfStream, NoFurtherPageIsReadWhileTheChannelIsFull) {
    auto shared = std::make_shared<FakePages::Shared>();
    FakePages pages(fenced_pages(3, 200), shared);
    auto [tx, rx] = runtime::channel::bounded<Result<Chunk>>(CHANNEL_CAPACITY);
    std::atomic<size_t> sent{0};
    std::thread producer([&, tx = std::move(tx)]() mutable {
        run_incremental(pages, [&](Result<Chunk> r) {
            bool ok = tx.send(std::move(r));
            ++sent;
            return ok;
        });
    });
    // Nothing is received yet, so a bounded channel stops the producer at its capacity: once that
    // many sends are done the count cannot grow, and page 1 (200 chunks) is not yet all sent.
    while (sent.load() < CHANNEL_CAPACITY) std::this_thread::yield();
    EXPECT_EQ(shared->reads.load(), 1u);
    EXPECT_EQ(sent.load(), CHANNEL_CAPACITY);  // the next send waits
    size_t received = 0;
    while (auto r = rx.receive()) {
        ASSERT_TRUE(*r);
        EXPECT_LE(sent.load() - received, CHANNEL_CAPACITY + 1);
        ++received;
    }
    producer.join();
    EXPECT_EQ(received, 600u);
    EXPECT_EQ(shared->reads.load(), 3u);
}

TEST(PdfStream, DroppingTheReceiverEndsTheProducer) {
    size_t baseline = thread_count();
    auto shared = std::make_shared<FakePages::Shared>();
    auto s = stream_pages(std::make_unique<FakePages>(fenced_pages(1000, 5), shared));
    auto first = s->next();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->content, fence("p1 b1"));
    s.reset();
    // The producer's thread leaves the process some time after it returns: waited for without a
    // deadline, so a slow machine cannot fail the test; one that never ends hangs it instead.
    while (thread_count() > baseline) std::this_thread::yield();
    EXPECT_LT(shared->reads.load(), 1000u);
}

TEST(PdfStream, AFaultArrivesAfterTheChunksAlreadySent) {
    auto shared = std::make_shared<FakePages::Shared>();
    auto s = stream_pages(std::make_unique<FakePages>(fenced_pages(8, 2), shared, 5));
    auto results = drain(*s);
    ASSERT_FALSE(results.empty());
    ASSERT_FALSE(results.back());
    EXPECT_EQ(results.back().error().message, "internal parser panic: bad page 5");
    results.pop_back();
    // Pages 1 to 4 were read: what they finished came first, in order (the builder still held
    // page 4's first block).
    std::vector<std::string> got;
    for (auto& r : results) {
        ASSERT_TRUE(r);
        got.push_back(r->content);
    }
    std::vector<std::string> want;
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= 2; ++i) want.push_back(fence("p" + std::to_string(k) + " b" + std::to_string(i)));
    EXPECT_EQ(got, want);
    EXPECT_EQ(shared->reads.load(), 5u);
}

// The streamed chunks are those of the whole document's Markdown, whatever the page breaks.
TEST(PdfStream, StreamedChunksEqualTheWholeDocumentChunks) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        size_t text_from;
    };
    const std::string para = "A paragraph of ordinary words that says nothing much at all.";
    const Case cases[] = {
        // Each page ends with a blank line: nothing is left to cut at the end, but the builder
        // and the merger still hold the last prose.
        {"pages ending blank", {para + "\n\n", "Second page prose.\n\n", "Last words.\n\n"}, 1},
        {"one short page", {"Only words."}, 1},
        {"headings and prose", {"# Title\n\n" + para + "\n\n## Part\n\n" + para, para + "\n\n# Next\n\n" + para}, 1},
        {"list across a break", {"- one\n- two", "- three\n\ntail " + para}, 1},
        {"fence open across pages", {"```\ncode on page one", "still code\n```\n\n" + para}, 1},
        {"pictures-only first pages", {"![](image_p1_1.png)", "![](image_p2_1.png)", "# Text\n\n" + para}, 3},
        {"blank pages between", {para, "  \n", "", para}, 1},
    };
    for (const Case& c : cases) {
        auto shared = std::make_shared<FakePages::Shared>();
        FakePages pages(c.pages, shared, 0, c.text_from);
        auto streamed = run_all(pages);
        std::string joined;
        for (const auto& p : c.pages) {
            if (unicode::is_blank(p)) continue;
            if (!joined.empty()) joined += "\n\n---\n\n";
            joined += p;
        }
        auto whole = modes::pipeline::chunk(pdf_loaded(joined, {}, c.pages.size()), modes::parse("default", 3, 1, 3, 15));
        ASSERT_TRUE(whole) << c.name;
        ASSERT_EQ(streamed.size(), whole->size()) << c.name;
        for (size_t i = 0; i < streamed.size(); ++i) {
            ASSERT_TRUE(streamed[i]) << c.name;
            EXPECT_EQ(streamed[i]->content, (*whole)[i].content) << c.name << " #" << i;
            EXPECT_EQ(streamed[i]->content_type, (*whole)[i].content_type) << c.name << " #" << i;
            EXPECT_EQ(streamed[i]->metadata.dump(), (*whole)[i].metadata.dump()) << c.name << " #" << i;
        }
    }
}

TEST(PdfStream, PicturesOnlyFirstPagesReleaseNothingBeforeTextIsFound) {
    auto shared = std::make_shared<FakePages::Shared>();
    FakePages pages({"![](image_p1_1.png)\n\n", "![](image_p2_1.png)\n\n", "# Text\n\nwords\n\n# More\n\nx"}, shared, 0,
                    3);
    auto results = run_all(pages, shared.get());
    ASSERT_GE(shared->log.size(), 4u);
    EXPECT_EQ(shared->log[0], "read 1");
    EXPECT_EQ(shared->log[1], "read 2");
    EXPECT_EQ(shared->log[2], "read 3");
    ASSERT_FALSE(results.empty());
    ASSERT_TRUE(results[0]);
    // The first release begins with the first page's Markdown (a picture reference reads "[Image]").
    EXPECT_TRUE(results[0]->content.starts_with("[Image]")) << results[0]->content;
}

TEST(PdfStream, NoTextGivesTheDiagnosisAsTheOnlyResult) {
    auto shared = std::make_shared<FakePages::Shared>();
    FakePages pages({"", "![](image_p2_1.png)"}, shared, 0, 99);
    auto results = run_all(pages);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_FALSE(results[0]);
    EXPECT_EQ(results[0].error().message, diagnose(2, false, {}).message);
}

std::string data_file(const std::string& name) {
    std::ifstream f(std::string(BREVORA_TEST_DATA) + "/pdf/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A result list in one comparable form: contents, types, metadata, or the error.
std::vector<std::string> flat(const std::vector<Result<Chunk>>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs)
        out.push_back(r ? r->content + "|" + r->content_type + "|" + r->metadata.dump()
                        : "error " + std::to_string(static_cast<int>(r.error().kind)) + ": " + r.error().message);
    return out;
}

std::vector<std::string> flat(const Result<ChunkList>& r) {
    std::vector<Result<Chunk>> rs;
    if (!r) rs.emplace_back(r.error());
    else
        for (const auto& c : *r) rs.emplace_back(c);
    return flat(rs);
}

TEST(PdfStream, EveryModeStreamsWhatTheChunkersReturn) {
    const std::string blank = testing::text_pdf({"0 0 m 10 10 l S"});
    struct Case {
        const char* name;
        std::string bytes;
        const char* mode;
        uint64_t window, sentences;
    };
    const Case cases[] = {
        {"report default", data_file("report.pdf"), "default", 3, 3},
        {"report structural", data_file("report.pdf"), "structural", 3, 3},
        {"report section", data_file("report.pdf"), "section", 3, 3},
        {"report semantic", data_file("report.pdf"), "semantic", 3, 3},
        {"report sentence", data_file("report.pdf"), "sentence", 3, 2},
        {"report page_aware", data_file("report.pdf"), "page_aware", 3, 3},
        {"report sliding_window", data_file("report.pdf"), "sliding_window", 3, 3},
        {"default ignores sizes", data_file("report.pdf"), "default", 0, 0},
        {"sentence 0 after loading", data_file("report.pdf"), "sentence", 3, 0},
        {"capital Default", data_file("report.pdf"), "Default", 3, 3},
        {"locked default", data_file("report_locked.pdf"), "default", 3, 3},
        {"locked semantic", data_file("report_locked.pdf"), "semantic", 3, 3},
        {"no text default", blank, "default", 3, 3},
        {"no text sentence 0", blank, "sentence", 3, 0},
        {"garbage default", "%PDF-1.4 nothing else", "default", 3, 3},
        {"garbage section", "%PDF-1.4 nothing else", "section", 3, 3},
        {"truncated", data_file("report.pdf").substr(0, 900), "default", 3, 3},
    };
    for (const Case& c : cases) {
        auto s = stream_from_bytes(c.bytes, modes::parse(c.mode, c.window, 1, c.sentences, 15));
        auto streamed = drain(*s);
        EXPECT_FALSE(s->next()) << c.name;  // and none for ever after the end
        // "default" ignores the sizes: compare with the sizes the chunker is called with.
        bool def = std::string_view(c.mode) == "default";
        auto whole = chunk_from_bytes(c.bytes, modes::parse(c.mode, def ? 3 : c.window, 1, def ? 3 : c.sentences, 15));
        EXPECT_EQ(flat(streamed), flat(whole)) << c.name;
        ASSERT_FALSE(streamed.empty()) << c.name;
        for (size_t i = 0; i + 1 < streamed.size(); ++i) EXPECT_TRUE(streamed[i]) << c.name;  // errors come last
    }
}

TEST(PdfStream, PathErrorsComeFromTheCall) {
    auto bad = stream("notes.txt", modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "Expected .pdf file path, got: notes.txt");
    auto missing = stream("/nonexistent/x.PDF", modes::parse("default", 3, 1, 3, 15));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.starts_with("Failed to read PDF: ")) << missing.error().message;
}

}  // namespace
}  // namespace brevora::pdf::streaming
