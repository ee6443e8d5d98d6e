#include "call.h"

#include "base/core_limits.h"
#include "base/file_io.h"
#include "convert.h"
#include "runtime/budgets.h"
#include "runtime/kept_memory.h"
#include "runtime/run_ahead.h"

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
    runtime::kept_memory::CallScope scope;  // ends after the result is freed
    auto start = Clock::now();
    if (!runtime::make_thread_ready()) return PyErr_NoMemory();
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
    runtime::kept_memory::CallScope scope;  // ends after the result is freed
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
    runtime::kept_memory::CallScope scope;  // ends after the result is freed
    return overlapped(produce, input_bytes);
}

namespace {

PyObject* overlapped(const ChunkProducer& produce, uint64_t input_bytes) {
    // Its text and chunks are a large input's, whatever buffers the format makes.
    if (input_bytes >= runtime::budgets::LARGE_CALL_MIN_BYTES) runtime::kept_memory::note_large();
    auto start = Clock::now();
    if (!runtime::make_thread_ready()) return PyErr_NoMemory();
    PyObject* list = PyList_New(0);
    if (!list) return nullptr;
    ProducerOutcome outcome;
    bool failed = false;
    bool started = false;
    {
        GcPause pause;
        ChunkConverter converter;
        GilRelease release;
        // The core runs a few batches ahead on a kept thread; each batch is converted here with
        // the lock taken back, and goes back to be freed there, so the core's copy shrinks as
        // Python's grows. A failed conversion or a signal stops the core at its next batch.
        started = runtime::run_ahead::run<ChunkList>(
            BATCHES_IN_FLIGHT, release_chunks,
            [&produce, &outcome](auto&& emit) {
                produce_into(produce, [&emit](ChunkList&& batch) { return emit(std::move(batch)); }, outcome);
            },
            [&](ChunkList& batch) {
                GilRelease::Retake lock(release);
                failed = !append_converted(converter, list, batch);
                return !failed;
            });
        if (started && !failed) {
            GilRelease::Retake lock(release);
            failed = PyErr_CheckSignals() != 0;
        }
    }
    if (!started) {  // no thread to be had: nothing was made
        Py_DECREF(list);
        return run_in_turn(produce);
    }
    if (failed) {
        Py_DECREF(list);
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
