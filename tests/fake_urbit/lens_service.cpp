#include "tests/fake_urbit/lens_service.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.hpp"
#include "tests/fake_urbit/record.hpp"

namespace zorvek::fake_urbit {


std::expected<std::uint16_t, std::string> start_lens(Fake& fake) {
  auto* server = new httplib::Server();  // lives as long as the program
  static std::atomic<int> failures_left{0};
  failures_left = fake.script.int_setting("lens-fail", 0);
  server->Post(".*", [&fake](const httplib::Request& request, httplib::Response& response) {
    const Script& script = fake.script;
    record({{"event", "lens"}, {"body", request.body}});
    const bool cancel = request.body.find("\"cancel\"") != std::string::npos;
    if (cancel) {
      response.status = 200;
      response.set_content("\"\"", "application/json");
      return;
    }
    if (const int hang = script.int_setting("lens-hang-ms", 0); hang > 0) {
      platform::sleep_for(std::chrono::milliseconds(hang));
    }
    if (failures_left.fetch_sub(1) > 0) {
      response.status = 500;
      response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
      return;
    }
    response.status = script.int_setting("lens-status", 200);
    std::string answer;
    if (request.body.find("\"+code\"") != std::string::npos) {
      std::lock_guard lock(fake.mutex);
      answer = script.setting("lens-code", fake.code) + "\\n";
    } else if (request.body.find("\"our\"") != std::string::npos) {
      answer = script.setting("lens-name", "~zod") + "\\n";
    } else {
      answer = "syntax error";
    }
    // lens answers with a JSON string whose line breaks are escaped.
    response.set_content("\"" + answer + "\"", "application/json");
  });
  const int wanted = fake.script.int_setting("lens-port", 0);
  int port = wanted;
  if (wanted > 0) {
    if (!server->bind_to_port("127.0.0.1", wanted)) return std::unexpected("lens port is taken");
  } else {
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return std::unexpected("no lens port");
  }
  std::thread([server] { server->listen_after_bind(); }).detach();
  return static_cast<std::uint16_t>(port);
}

}  // namespace zorvek::fake_urbit
