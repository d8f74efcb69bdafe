// One self-update as a whole program, so that its time and memory can be measured from outside
// against a loopback update host:
//   update_once <update address> <public key setting> <program file> [running version]
// asks the address for an offer (running version 0.1.0 unless given), downloads and installs
// what it offers, and prints each step's answer, the time it took and the process's peak
// resident memory (VmHWM).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "updater/self_update.hpp"

namespace {

double peak_megabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "Usage: %s <update address> <public key setting> <program file> [version]\n",
                 argv[0]);
    return 2;
  }
  zorvek::updater::Updater updater(
      {argv[1], argv[2], argc > 4 ? argv[4] : "0.1.0", std::filesystem::path(argv[3])});
  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  auto offer = updater.check();
  if (!offer) {
    std::printf("check failed after %.1f s: %s\n", seconds(), offer.error().c_str());
    return 1;
  }
  std::printf("offer: %s\n", offer->dump().c_str());
  auto installed = updater.download_and_install();
  std::printf("install %s after %.1f s%s%s; peak_mb=%.0f\n", installed ? "done" : "failed",
              seconds(), installed ? "" : ": ", installed ? "" : installed.error().c_str(),
              peak_megabytes());
  return installed ? 0 : 1;
}
