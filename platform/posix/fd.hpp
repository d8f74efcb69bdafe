// File descriptors for the POSIX forms of the platform services: an owning handle and the
// read and write loops that every pipe and socket here shares.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace zorvek::platform::posix {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Gives up the descriptor without closing it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// One read, retried on EINTR; 0 means end of data.
[[nodiscard]] std::expected<std::size_t, std::string> read_some(int fd, std::span<char> buffer);

// Writes every byte. A peer that has gone away gives EPIPE as an error text and never raises
// SIGPIPE, which would end the whole program (a ship's stdin feeder writes to runtimes that may
// have exited).
[[nodiscard]] std::expected<void, std::string> write_all_no_sigpipe(int fd, std::string_view bytes);

}  // namespace zorvek::platform::posix
