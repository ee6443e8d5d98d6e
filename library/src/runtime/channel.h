// A bounded multi-thread channel: one producer, one consumer. A send blocks while the channel is
// full and fails once the receiver is gone; a receive blocks until an item arrives or the sender
// has finished (then it returns none).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "runtime/quiescence.h"

namespace brevora::runtime::channel {

template <typename T>
class State {
public:
    explicit State(size_t capacity) : capacity_(capacity ? capacity : 1) {}

    bool send(T item) {
        std::unique_lock lock(mu_);
        if (!receiver_gone_ && queue_.size() >= capacity_) {
            // Waiting for the receiver is not running: one stopped for good keeps this thread
            // here without holding up the end of the process. The receiver counts it again.
            sender_waits_ = true;
            quiescence::leave();
            not_full_.wait(lock, [&] { return !sender_waits_; });
        }
        if (receiver_gone_) return false;
        queue_.push_back(std::move(item));
        wake_receiver();
        return true;
    }

    std::optional<T> receive() {
        std::unique_lock lock(mu_);
        if (!sender_done_ && queue_.empty()) {
            receiver_waits_ = true;
            quiescence::leave();
            not_empty_.wait(lock, [&] { return !receiver_waits_; });
        }
        if (queue_.empty()) {
            std::optional<T> last = std::move(last_);
            last_.reset();
            return last;
        }
        T item = std::move(queue_.front());
        queue_.pop_front();
        wake_sender();
        return item;
    }

    void close_sender() {
        std::lock_guard lock(mu_);
        sender_done_ = true;
        wake_receiver();
    }

    // Ends the stream with `item` after the queued ones. It takes the slot kept for it instead of
    // a place in the queue, so it cannot fail for want of memory.
    void close_sender_with(T&& item) noexcept {
        std::lock_guard lock(mu_);
        if (!receiver_gone_) last_.emplace(std::move(item));
        sender_done_ = true;
        wake_receiver();
    }

    void close_receiver() {
        std::lock_guard lock(mu_);
        receiver_gone_ = true;
        queue_.clear();
        last_.reset();
        wake_sender();
    }

private:
    // Called with the lock held by the side that frees the waiting one.
    void wake_sender() noexcept {
        if (!sender_waits_) return;
        sender_waits_ = false;
        quiescence::enter();
        not_full_.notify_one();
    }
    void wake_receiver() noexcept {
        if (!receiver_waits_) return;
        receiver_waits_ = false;
        quiescence::enter();
        not_empty_.notify_one();
    }

    std::mutex mu_;
    std::condition_variable not_full_, not_empty_;
    std::deque<T> queue_;
    std::optional<T> last_;
    size_t capacity_;
    bool sender_done_ = false;
    bool receiver_gone_ = false;
    bool sender_waits_ = false;    // the sender waits for room; the receiver wakes it
    bool receiver_waits_ = false;  // the receiver waits for an item or the end; the sender wakes it
};

// One end of a channel: it shares the state, and going (destroyed with the state still held)
// closes its own side through `Close`.
template <typename T, void (State<T>::*Close)()>
class End {
public:
    explicit End(std::shared_ptr<State<T>> s) : s_(std::move(s)) {}
    End(End&&) noexcept = default;
    End& operator=(End&&) noexcept = default;
    ~End() {
        if (s_) (s_.get()->*Close)();
    }

protected:
    std::shared_ptr<State<T>> s_;
};

// The sending end; finishing (or destroying) it ends the receiver's stream.
template <typename T>
class Sender : public End<T, &State<T>::close_sender> {
public:
    using End<T, &State<T>::close_sender>::End;
    bool send(T item) { return this->s_->send(std::move(item)); }
    // Sends `item` as the last result and finishes, without allocating (see close_sender_with).
    void finish_with(T item) noexcept {
        if (this->s_) this->s_->close_sender_with(std::move(item));
        this->s_.reset();
    }
};

// The receiving end; destroying it makes every later send fail.
template <typename T>
class Receiver : public End<T, &State<T>::close_receiver> {
public:
    using End<T, &State<T>::close_receiver>::End;
    std::optional<T> receive() { return this->s_->receive(); }
};

// Items a consumer is done with, handed back to the thread that made them, which frees them when
// it next calls release_all(): memory then returns to the allocator of the thread that took it,
// where its next items reuse it, instead of being freed across threads on every item.
template <typename T>
class ReturnBin {
public:
    // `release` frees an item without allocating.
    explicit ReturnBin(void (*release)(T&) noexcept) : release_(release) {}

    void put(T&& item) noexcept {
        try {
            std::lock_guard lock(mu_);
            items_.push_back(std::move(item));
        } catch (...) {
            release_(item);  // no room to hand it back: freed here
        }
    }

    void release_all() noexcept {
        std::vector<T> taken;
        {
            std::lock_guard lock(mu_);
            taken.swap(items_);
        }
        for (T& item : taken) release_(item);
    }

private:
    void (*release_)(T&) noexcept;
    std::mutex mu_;
    std::vector<T> items_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> bounded(size_t capacity) {
    auto s = std::make_shared<State<T>>(capacity);
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace brevora::runtime::channel
