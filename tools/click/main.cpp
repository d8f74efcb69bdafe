// zorvek-click: the click script of our own. It runs a Hoon thread in the ship of a pier over
// the pier's conn endpoint and prints the thread's reply as a noun.
//
//   zorvek-click -kp PIER THREAD [TYPES]
//
// PIER is the pier folder; THREAD the thread text (sent as the khan thread request); TYPES, the
// file whose types the real click prints the reply with, is accepted and not needed here. The
// endpoint is the pier's `.urb/conn.sock`, or the path that `.urb/conn.endpoint` names when the
// runtime serves it elsewhere (a named pipe, or a socket path too long for the pier). Exit code 0
// with the reply on standard output, or 1 with the reason on standard error.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "channels/conn.hpp"
#include "platform/console.hpp"
#include "tools/click/noun_text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zorvek;

int fail(const std::string& why) {
  platform::write_stderr("zorvek-click: " + why + "\n");
  return 1;
}

std::string endpoint_of(const fs::path& pier) {
  const fs::path named = pier / ".urb" / "conn.endpoint";
  std::ifstream file(named, std::ios::binary);
  if (file) {
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return std::string(base::trim(text));
  }
  return base::path_to_utf8(pier / ".urb" / "conn.sock");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  if (args.size() < 4 || args.size() > 5 || args[1] != "-kp") {
    return fail("usage: zorvek-click -kp PIER THREAD [TYPES]");
  }
  const fs::path pier = base::path_from_utf8(args[2]);
  auto reply = channels::conn_request(endpoint_of(pier), channels::khan_thread_request(args[3]));
  if (!reply) return fail(reply.error());
  auto text = click::noun_text(*reply);
  if (!text) return fail(text.error());
  platform::write_stdout(*text + "\n");
  return 0;
}
