// The PDF chunk stream: a producer thread sends chunks through a bounded channel. Mode "default"
// reads the document page by page and sends the chunks each page finishes before reading the
// next; every other mode loads and chunks the whole document first. Every failure (load,
// no-text diagnosis, mode error, fault) arrives as the stream's last result.
//
//   auto s = pdf::streaming::stream_from_bytes(std::move(bytes), "default", 3, 1, 3, 15);
//   while (auto r = s->next()) { if (!*r) report(r->error()); else use(r->value()); }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunk_stream.h"
#include "base/producer_stream.h"
#include "modes/mode.h"
#include "runtime/budgets.h"

namespace brevora::pdf::streaming {

// The receiving end of a stream's channel.
using PdfChunkStream = ChunkSource;

using runtime::budgets::CHANNEL_CAPACITY;

// What the incremental producer reads: page Markdown in page order (none once the pages run out)
// and, at the end, what a document without text is diagnosed from.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual std::optional<std::string> next_page() = 0;
    virtual uint64_t page_count() const = 0;
    // Some page produced a layout block.
    virtual bool text_found() const = 0;
    virtual bool encrypted() const = 0;
    virtual const std::vector<std::string>& warnings() const = 0;
};

// Hands one result to the consumer; false once the consumer is gone.
using SendFn = std::function<bool(Result<Chunk>)>;

// The "default" producer's body over any page source: every chunk a page finishes is sent before
// the next page is asked for; returns early when a send fails.
void run_incremental(PageSource& pages, const SendFn& send);

// The "default" producer on its own thread over a page source made elsewhere (the stream of a
// document opens its reader inside the thread instead).
std::unique_ptr<PdfChunkStream> stream_pages(std::unique_ptr<PageSource> pages);

// Starts the producer; never fails itself (a thread that cannot start throws std::bad_alloc,
// as every producer start does).
std::unique_ptr<PdfChunkStream> stream_from_bytes(std::string bytes, const modes::ModeParams& params);

}  // namespace brevora::pdf::streaming
