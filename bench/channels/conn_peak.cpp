// The whole program's memory over one conn exchange whose reply is as large as a ship may send:
// the jam of a list of `cells` cells ([0 0 ... 0], 4 bits a cell, so 30 M cells are a 15 MB
// reply), served by a stand-in ship in a child process so that only the asking side is measured.
//
//   conn_peak_bench [cells ...]        (default: 30000000 120000000)
//
// For each case, prints the resident size before the exchange (idle), the process's peak during
// it (VmHWM, reset before each case), the peak above idle, the resident size once the exchange
// has ended, how long it took and what it answered.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "channels/conn.hpp"
#include "noun/bits.hpp"
#include "platform/conn_transport.hpp"

namespace {

using zorvek::noun::BitWriter;

double status_megabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;
  }
  return 0;
}

// Starts the peak over from the current resident size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The reply frame: a byte, the body's length (32-bit little-endian), the jam of the list.
std::string list_reply_frame(std::uint64_t cells) {
  BitWriter w;
  for (std::uint64_t i = 0; i < cells; ++i) {
    w.write_bits(0b01, 2);  // a cell
    w.write_bits(0b10, 2);  // its head, the atom 0
  }
  w.write_bits(0b10, 2);  // the last tail
  const auto atom = w.take_atom();
  const auto& bytes = atom.bytes();
  std::string frame(1, '\0');
  const auto size = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  frame.append(bytes.begin(), bytes.end());
  return frame;
}

// A child process that listens at `path`, says so on `ready`, answers one request with the
// list reply and ends.
pid_t start_ship(const std::string& path, std::uint64_t cells) {
  int ready[2];
  if (pipe(ready) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid < 0) std::exit(2);
  if (pid == 0) {
    close(ready[0]);
    const std::string frame = list_reply_frame(cells);
    auto listener = zorvek::platform::listen_conn(path);
    if (!listener) _exit(3);
    (void)!write(ready[1], "1", 1);
    auto stream = (*listener)->accept();
    if (!stream) _exit(4);
    auto header = zorvek::platform::read_exact(**stream, 5);
    if (!header) _exit(5);
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
      length |= static_cast<std::uint32_t>(static_cast<unsigned char>((*header)[1 + i])) << (8 * i);
    }
    (void)zorvek::platform::read_exact(**stream, length);
    (void)(*stream)->write_all(frame);
    (*stream)->close();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  if (read(ready[0], &byte, 1) != 1) std::exit(2);
  close(ready[0]);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::uint64_t> cases;
  for (int i = 1; i < argc; ++i) cases.push_back(std::strtoull(argv[i], nullptr, 10));
  if (cases.empty()) cases = {30'000'000, 120'000'000};
  const auto folder =
      std::filesystem::temp_directory_path() / ("conn-peak-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "conn.sock").string();
  const auto request = zorvek::channels::khan_thread_request("version");
  for (const std::uint64_t cells : cases) {
    const pid_t ship = start_ship(path, cells);
    const double idle = status_megabytes("VmRSS");
    reset_peak();
    const auto start = std::chrono::steady_clock::now();
    std::string answer;
    {
      auto reply = zorvek::channels::conn_request(path, request);
      answer = reply ? std::string("a noun") : reply.error();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double peak = status_megabytes("VmHWM");
    const double after = status_megabytes("VmRSS");
    waitpid(ship, nullptr, 0);
    std::printf(
        "cells=%llu reply_mb=%.1f idle_rss_mb=%.0f peak_mb=%.0f above_idle_mb=%.0f "
        "after_rss_mb=%.0f ms=%.0f answer=\"%s\"\n",
        static_cast<unsigned long long>(cells), static_cast<double>(cells) / 2e6, idle, peak,
        peak - idle, after, ms, answer.c_str());
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
