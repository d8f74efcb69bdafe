// One runtime download as a whole program, so that it can be timed from outside beside curl:
//   download_once <release host> <folder>
// fetches "{host}/urbit/vere/releases/latest/download/{archive}" and unpacks the runtime into
// the folder, as `download_urbit` does, printing the path or the error.
#include <cstdio>
#include <memory>
#include <string>

#include "runtime/download.hpp"
#include "runtime/release.hpp"
#include "state/app_handle.hpp"

namespace {

class NullSink : public zorvek::state::EventSink {
 public:
  void emit(std::string_view, const zorvek::state::Json&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: %s <release host> <folder>\n", argv[0]);
    return 2;
  }
  zorvek::runtime::set_release_host(std::string(argv[1]));
  const zorvek::state::AppHandle app(std::make_shared<NullSink>(), nullptr, {}, {});
  auto path = zorvek::runtime::download_urbit(argv[2], app);
  if (!path) {
    std::fprintf(stderr, "%s\n", path.error().c_str());
    return 1;
  }
  std::printf("%s\n", path->c_str());
  return 0;
}
