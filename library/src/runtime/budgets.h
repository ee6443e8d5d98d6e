// Budgets of the memory the library keeps or asks the system for, for its own working buffers,
// and the settings of its threads: not bounds on what an input may hold (those are
// base/core_limits.h), but what one process keeps between calls, when it asks for more than plain
// pages, how many threads it keeps and how far its stages run ahead.
#pragma once

#include <cstddef>

namespace brevora::runtime::budgets {

// Buffers of at least this size (a whole file, a reader's Markdown) ask for huge pages
// (huge_pages.h): below it a buffer spans too few 2 MiB pages to gain, and small documents
// should not hold a 2 MiB page for a few kilobytes.
inline constexpr size_t HUGE_PAGE_MIN_BYTES = size_t{4} << 20;
// A fresh buffer at least this large, about to be written whole, has its pages mapped in one call
// (huge_pages.h): below it the faults it spares cost less than the call.
inline constexpr size_t POPULATE_MIN_BYTES = size_t{1} << 20;

// A container file (ZIP or compound file) at least this large is mapped rather than read
// (base/file_io.h): a call then pays only for the parts it reads. Below it, copying the file into
// the thread's kept buffer costs less than mapping and unmapping it.
inline constexpr size_t MAP_MIN_BYTES = size_t{256} << 10;

// A mapped PDF's pages read so far are let go after every this many pages laid out: a document's
// pages are read once each, while what they share (fonts, object streams, the cross-reference
// data) is mapped again at most once per as many pages.
inline constexpr size_t PDF_PAGES_PER_RELEASE = 32;

// What a thread keeps for its next call (kept_memory.h): the last whole-file buffer and the
// last JSON tree's storage it dropped, each only up to this size (a small document read or parsed
// next then reuses them instead of allocating and clearing fresh ones), and up to
// KEPT_METADATA_OBJECTS small metadata objects. Larger ones are freed at once. Smaller under the
// address sanitizer, where a read of a dropped buffer goes unseen while it is kept, but not none, so
// that the recycling itself is checked there too.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t KEPT_BUFFER_MAX_BYTES = size_t{16} << 10;
inline constexpr size_t KEPT_METADATA_OBJECTS = 8;
#else
inline constexpr size_t KEPT_BUFFER_MAX_BYTES = size_t{1} << 20;
inline constexpr size_t KEPT_METADATA_OBJECTS = 256;
#endif
// All the threads' kept stores together take at most this much room (each store's largest): a
// thread that finds the budget spent keeps nothing, however many threads there are.
inline constexpr size_t KEPT_TOTAL_MAX_BYTES = size_t{16} << 20;
// A call that made a buffer of at least this size has the allocator give back its free pages when
// it ends (kept_memory.h); smaller calls leave too little behind to pay for that.
inline constexpr size_t LARGE_CALL_MIN_BYTES = size_t{4} << 20;
// A PDF at least this large leaves megabytes of small blocks free once read (the parser's objects,
// its pages' layouts): they are given back before its Markdown is joined, and its pages' texts
// once joined, before it is chunked or handed on: what follows would otherwise come on top of
// them. A smaller one frees too little to pay for that (60 us each).
inline constexpr size_t PDF_GIVE_BACK_MIN_BYTES = size_t{512} << 10;

// The C library serves a block at least as large as its mapping threshold from a mapping of its
// own, and once such a block of at most 32 MiB (its ceiling on 64-bit systems) is freed, raises the
// threshold to that block's size. Each thread's heap then keeps up to twice the threshold free for
// good: it gives back its top only beyond that, and malloc_trim does not give back the tops of the
// heaps of threads other than the first. So a library that frees a 20 MB buffer leaves every
// thread of its host, the caller's own ones among them, holding up to 40 MB it freed. A large
// buffer (huge_pages.h) is therefore given room past the ceiling: freed, it is unmapped without
// moving the threshold. The room past what is written is address space only, never touched, and
// goes with the buffer.
inline constexpr size_t PAST_MAPPING_CEILING_BYTES = (size_t{32} << 20) + (size_t{4} << 10);

// A PDF's table of objects with at least this many entries is read from a copy the parser hands
// out, some 64 bytes an entry in small blocks; once that copy is freed, the C library is asked to
// give its pages back (kept_memory::give_back, a few milliseconds): a page of 32,768 links in one
// object stream would otherwise hold 4 MB of it for the rest of the call. Smaller tables cost less
// than the call.
inline constexpr size_t TABLE_GIVE_BACK_MIN_ENTRIES = 16384;

// The settings of the runtime's own threads and hand-overs: how many threads it keeps, what each
// holds in reserve, and how far one stage of a call may run ahead of the next.

// At most this many threads are kept (kept_threads.h): enough for a few calls at once, each with a
// stage or two off its thread. Each is born when a job finds none idle, so a process that only
// ever has one call under way keeps the one or two threads that call uses, not eight.
inline constexpr size_t KEPT_THREADS = 8;

// Each thread's reserve for unwinding after an exhaustion (exhaustion.h): what a destructor or
// handler on the unwinding path may still allocate is small and freed again at once, but the heap
// may need to grow to serve it. Each thread keeps its own block: threads that run out of memory
// together each unwind, and one thread's unwinding must not spend the reserve of the others.
// Mapped apart from the heap and never written, it holds no memory, only room: however many
// threads keep one, none of it is resident, and given back it is the kernel's again, for whichever
// heap must grow.
inline constexpr size_t RESERVE_BYTES = size_t{512} << 10;

// Room that must be free before a thread's thread-local blocks are made (exhaustion.h): a few
// KiB are needed, but a thread with no heap of its own maps each block apart and races the other
// threads for the last free room, so the margin is what they may take in that moment.
inline constexpr size_t THREAD_DATA_ROOM = size_t{16} << 20;

// Room that must be free before the library starts a thread. The new thread's first allocation
// makes it a heap of its own, which reserves 64 MiB (twice that is asked for, to align it); a
// thread that got one takes its thread-local blocks and first allocations from room reserved for
// it alone. One that finds no room for a heap maps each allocation apart, racing every other
// thread for the last free room, and the C library ends the process when such a block cannot be
// had. So a thread is started only with room for a heap, its stack and a margin for what other
// threads take meanwhile; otherwise the work runs on the calling thread.
inline constexpr size_t THREAD_START_ROOM = size_t{160} << 20;

// Texts of at least PARALLEL_SLICES slices are cut into blocks on a thread of their own, at most
// SLICES_AHEAD slices ahead of the records being built from them (run_ahead.h): the two stages
// take about the same time.
inline constexpr size_t PARALLEL_SLICES = 4;
inline constexpr size_t SLICES_AHEAD = 4;

// Results a stream's producer may queue before a send waits (channel.h; the PDF stream).
inline constexpr size_t CHANNEL_CAPACITY = 64;

// The structural engines hand records on after each slice of about this much text, cut at a blank
// line: Markdown about a thousand records per batch, plain text a few hundred; few enough
// hand-overs between the threads that parse, build and convert for them to cost nothing.
inline constexpr size_t MD_RECORD_SLICE_BYTES = 256 * 1024;
inline constexpr size_t TXT_RECORD_SLICE_BYTES = 64 * 1024;

// A table's row groups are handed on to be converted after about this much of their text, then
// freed: the next groups are written into the memory those took, already in cache and mapped,
// instead of every group's text faulting in pages of its own beside its Python copy.
inline constexpr size_t CSV_CHUNK_BATCH_BYTES = 256 * 1024;
// A row group longer than this (a cell of megabytes) stops the batches: the groups from its batch
// on are handed on at the end, once the table's bytes and its reader's copies are freed, since a
// batch converted beside those would hold the text four times over.
inline constexpr size_t CSV_STREAMED_GROUP_MAX_BYTES = 1024 * 1024;

}  // namespace brevora::runtime::budgets
