// An unbounded multi-producer, single-consumer queue.
//
// `Sender`s are copyable; the `Receiver` learns when every sender is gone: `recv` then drains
// what is left and returns nothing. A stdin feeder, for example, ends when the last sender of
// its ship's queue is dropped.
//
//   auto [tx, rx] = base::make_channel<std::string>();
//   tx.send("line");
//   while (auto item = rx.recv()) { ... }
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zorvek::base {

namespace internal {

template <typename T>
struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace internal

template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<internal::ChannelCore<T>> core) : core_(std::move(core)) {
    std::lock_guard lock(core_->mutex);
    ++core_->senders;
  }
  Sender(const Sender& other) : Sender(other.core_) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Sender() { release(); }

  // Queues an item; false when the receiver is gone (the item is dropped).
  bool send(T item) const {
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->receiver_alive) return false;
      core_->items.push_back(std::move(item));
    }
    core_->ready.notify_one();
    return true;
  }

 private:
  void release() {
    if (!core_) return;
    bool last;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
    }
    if (last) core_->ready.notify_all();
    core_.reset();
  }

  std::shared_ptr<internal::ChannelCore<T>> core_;
};

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<internal::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!core_) return;
    std::lock_guard lock(core_->mutex);
    core_->receiver_alive = false;
    core_->items.clear();
  }

  // Waits for the next item; nothing once the queue is empty and every sender is gone.
  std::optional<T> recv() {
    std::unique_lock lock(core_->mutex);
    core_->ready.wait(lock, [&] { return !core_->items.empty() || core_->senders == 0; });
    return pop_locked();
  }

  // The next item if one is queued now.
  std::optional<T> try_recv() {
    std::lock_guard lock(core_->mutex);
    return pop_locked();
  }

 private:
  std::optional<T> pop_locked() {
    if (core_->items.empty()) return std::nullopt;
    T item = std::move(core_->items.front());
    core_->items.pop_front();
    return item;
  }

  std::shared_ptr<internal::ChannelCore<T>> core_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto core = std::make_shared<internal::ChannelCore<T>>();
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace zorvek::base
