#include "tests/fake_urbit/serve_clients.hpp"

#include <thread>

namespace zorvek::fake_urbit {

void serve_clients(Fake& fake, std::unique_ptr<platform::ConnListener> listener,
                   ServeClient serve) {
  std::thread([&fake, serve, server = std::move(listener)] {
    for (;;) {
      auto stream = server->accept();
      if (!stream) return;
      std::thread([&fake, serve, s = std::move(*stream)]() mutable {
        serve(fake, std::move(s));
      }).detach();
    }
  }).detach();
}

}  // namespace zorvek::fake_urbit
