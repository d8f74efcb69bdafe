// The state of one run of the stand-in runtime, shared by its script runner, conn endpoint and
// lens endpoint.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "tests/fake_urbit/script.hpp"

namespace zorvek::fake_urbit {

struct Fake {
  Script script;
  std::filesystem::path pier;
  std::filesystem::path lock_path;
  std::map<std::string, std::string> vars;  // ${PIER}, ${NAME}, ${PID}, ${CONN}, ${LENS_PORT}

  std::mutex mutex;  // guards `code`
  std::string code;

  void write_lock() const;
  void remove_lock() const;
  // Ends the program now: a clean exit removes the lock file first, as the runtime does.
  [[noreturn]] void exit_now(int exit_code, bool clean) const;
  // Blocks this thread until the program ends.
  [[noreturn]] static void block_forever();
};

}  // namespace zorvek::fake_urbit
