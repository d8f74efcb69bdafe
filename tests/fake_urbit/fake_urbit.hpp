// Driving the stand-in runtime `fake-urbit` from a test (its script language is described in
// tests/fake_urbit/main.cpp).
//
//   auto pier = dir / "zod";
//   auto runtime = fake_urbit::install(pier, fake_urbit::pier_copy_name());
//   fake_urbit::write_script(pier, "set shutdown ignore\nversion\nconn\nwait\n");
//   ... start `runtime` as the program would ...
//   auto records = fake_urbit::read_records(record_file);
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime_names.hpp"

namespace zorvek::fake_urbit {

// The built program.
inline std::filesystem::path program() {
  return std::filesystem::path(ZORVEK_BIN_DIR) / platform::executable_name("fake-urbit");
}

// `.run` (`.run.exe`), the pier's own runtime copy, and `urbit` (`urbit.exe`).
inline std::string pier_copy_name() {
  return std::string(platform::pier_runtime_name());
}
inline std::string runtime_name() {
  return std::string(platform::runtime_executable_name());
}

// Copies the program into `folder` under `name` and returns the copy's path.
inline std::filesystem::path install(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  const auto target = folder / name;
  std::filesystem::copy_file(program(), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

// Writes the script that the copies in `folder` run.
inline void write_script(const std::filesystem::path& folder, std::string_view text) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "fake-urbit.script", std::ios::binary | std::ios::trunc) << text;
}

// Every record written so far, in order. A last line without its line feed is a record still
// being written: it is left for the next read.
inline std::vector<nlohmann::ordered_json> read_records(const std::filesystem::path& file) {
  std::vector<nlohmann::ordered_json> records;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;
    if (!line.empty()) records.push_back(nlohmann::ordered_json::parse(line));
  }
  return records;
}

// The records of one event kind.
inline std::vector<nlohmann::ordered_json> records_of(const std::filesystem::path& file,
                                                      std::string_view event) {
  std::vector<nlohmann::ordered_json> picked;
  for (auto& record : read_records(file)) {
    if (record.value("event", "") == event) picked.push_back(std::move(record));
  }
  return picked;
}

}  // namespace zorvek::fake_urbit
