#include "call.h"

#include "base/channel.h"
#include "base/file_io.h"
#include "base/core_limits.h"
#include "base/kept_threads.h"
#include "convert.h"

namespace brevora::py {

namespace {

// How the producer ended; read once it has finished.
struct ProducerOutcome {
    std::optional<Status> status;
    Clock::time_point done;
};

void produce_into(const ChunkProducer& produce, const ChunkBatchSink& sink, ProducerOutcome& out) noexcept {
    out.status.emplace(fault_guard([&] { return produce(sink); }));
    out.done = Clock::now();
}

// A few batches may wait: the core runs ahead of the conversion by that much at most.
constexpr size_t BATCHES_IN_FLIGHT = 4;

// Converted batches go back to the producer thread, which frees them before it sends its next
// batch (see channel::ReturnBin).
using SpentBatches = channel::ReturnBin<ChunkList>;

// Appends a batch's dicts to `list`, after a look for Ctrl-C (Python runs signal handlers only
// with the lock held, so a long call stops between batches). False, with the error set, on a
// failure or a signal.
bool append_converted(ChunkConverter& converter, PyObject* list, const ChunkList& batch) {
    if (PyErr_CheckSignals() != 0) return false;
    for (const Chunk& c : batch) {
        PyObject* d = converter.chunk(c);
        if (!d || PyList_Append(list, d) != 0) {
            Py_XDECREF(d);
            return false;
        }
        Py_DECREF(d);
    }
    return true;
}

}  // namespace

namespace {

// The producer's batches gathered into one list.
Result<ChunkList> produced_whole(const ChunkProducer& produce) {
    ChunkList all;
    Status st = produce([&all](ChunkList&& batch) {
        append_batch(all, std::move(batch));
        return true;
    });
    if (!st) return std::move(st).error();
    return all;
}

// The core first, then the conversion.
PyObject* run_in_turn(const ChunkProducer& produce) {
    return run([&] { return produced_whole(produce); });
}

// The overlapped call of run_overlapped, for an input that does not run in turn; no CallScope of
// its own.
PyObject* overlapped(const ChunkProducer& produce, uint64_t input_bytes);

bool runs_in_turn(uint64_t input_bytes, uint64_t format_min_bytes) {
    return input_bytes < OVERLAP_MIN_BYTES || input_bytes < format_min_bytes;
}

}  // namespace

PyObject* run_batched(const ChunkProducer& produce) {
    kept_memory::CallScope scope;  // ends after the result is freed
    auto start = Clock::now();
    if (!make_thread_ready()) return PyErr_NoMemory();
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    bool failed = false;
    std::optional<Status> status;
    Clock::time_point done;
    Clock::duration converting{};  // with the lock held: not the core's time
    {
        GcPause pause;
        ChunkConverter converter;
        GilRelease release;
        status.emplace(fault_guard([&] {
            return produce([&](ChunkList&& batch) {
                if (failed) return false;
                GilRelease::Retake lock(release);
                const auto held = Clock::now();
                failed = !append_converted(converter, list, batch);
                converting += Clock::now() - held;
                return !failed;
            });
        }));
        done = Clock::now();
    }
    if (!failed && PyErr_CheckSignals() != 0) failed = true;
    if (failed) {
        Py_DECREF(list);
        return nullptr;
    }
    if (!status->ok()) {
        Py_DECREF(list);
        return to_py_err(std::move(*status).error());
    }
    return result_dict(list, elapsed_ms(start, done - converting));
}

PyObject* run_overlapped_on_file(const ChunkProducer& produce, const std::string& path, uint64_t format_min_bytes) {
    kept_memory::CallScope scope;  // ends after the result is freed
    auto start = Clock::now();
    uint64_t size = 0;
    // The size asked in the same release of the lock as a small file's core: one release, not two.
    auto r = call_released([&]() -> std::optional<Result<ChunkList>> {
        FileSizeLook look(path);
        size = look.size();
        if (!runs_in_turn(size, format_min_bytes)) return std::nullopt;
        return produced_whole(produce);
    });
    if (!r) return nullptr;
    if (!*r) return overlapped(produce, size);
    Result<ChunkList>& chunks = **r;
    if (!chunks.ok()) return to_py_err(std::move(chunks).error());
    ResultRelease release(chunks.value());
    return to_result_dict(chunks.value(), start);
}

PyObject* run_overlapped(const ChunkProducer& produce, uint64_t input_bytes, uint64_t format_min_bytes) {
    if (runs_in_turn(input_bytes, format_min_bytes)) return run_in_turn(produce);
    kept_memory::CallScope scope;  // ends after the result is freed
    return overlapped(produce, input_bytes);
}

namespace {

PyObject* overlapped(const ChunkProducer& produce, uint64_t input_bytes) {
    // Its text and chunks are a large input's, whatever buffers the format makes.
    if (input_bytes >= limits::LARGE_CALL_MIN_BYTES) kept_memory::note_large();
    auto start = Clock::now();
    if (!make_thread_ready()) return PyErr_NoMemory();
    auto [tx, rx] = channel::bounded<ChunkList>(BATCHES_IN_FLIGHT);
    ProducerOutcome outcome;
    SpentBatches spent(release_chunks);
    kept_threads::Finished finished;
    // The core runs on a kept thread rather than one started for the call.
    bool started = kept_threads::run([&produce, &outcome, &spent, &finished, &tx] {
        {
            auto sender = std::move(tx);  // the receiver's stream ends here, after the outcome is written
            produce_into(
                produce,
                [&sender, &spent](ChunkList&& batch) {
                    spent.release_all();
                    return sender.send(std::move(batch));
                },
                outcome);
            spent.release_all();
        }
        finished.set();
    });
    if (!started) return run_in_turn(produce);  // no thread to be had

    std::optional<channel::Receiver<ChunkList>> receiver(std::move(rx));
    PyObject* list = PyList_New(0);
    bool failed = list == nullptr;
    {
        GcPause pause;
        ChunkConverter converter;
        while (!failed) {
            std::optional<ChunkList> batch;
            {
                GilRelease release;
                batch = receiver->receive();
            }
            if (!batch) break;
            ResultRelease release(*batch);
            if (!append_converted(converter, list, *batch)) {
                failed = true;
                break;
            }
            // A converted batch is freed soon, by the producer, so the core's copy shrinks as
            // Python's grows.
            spent.put(std::move(*batch));
        }
        if (!failed && PyErr_CheckSignals() != 0) failed = true;
    }
    {
        // Dropping the receiver makes the producer's next send fail, so it stops early.
        GilRelease release;
        receiver.reset();
        finished.wait();
        spent.release_all();  // what came back after the producer's last batch
    }
    if (failed) {
        Py_XDECREF(list);
        return nullptr;
    }
    if (!outcome.status || !outcome.status->ok()) {
        Py_DECREF(list);
        if (!outcome.status) return PyErr_NoMemory();
        return to_py_err(std::move(*outcome.status).error());
    }
    return result_dict(list, elapsed_ms(start, outcome.done));
}

}  // namespace

}  // namespace brevora::py
