/*
 * Runs a detached accept loop that gives each accepted stream a detached thread; nothing joins
 * them, so the Fake they hold by reference must outlive them.
 */
#include "tests/fake_urbit/serve_clients.hpp"

#include <memory>
#include <utility>

#include "platform/thread.hpp"

namespace zorvek::fake_urbit {

void serve_clients(Fake& fake, std::unique_ptr<platform::ConnListener> listener,
                   ServeClient serve) {
  // Shared ownership makes the lambda copyable and keeps the listener alive after this function
  // returns.
  std::shared_ptr<platform::ConnListener> server = std::move(listener);
  (void)platform::start_detached("accept", [&fake, serve, server] {
    for (;;) {
      auto stream = server->accept();
      if (!stream) return;
      // The work is copyable; the one stream it hands over is not.
      auto client = std::make_shared<std::unique_ptr<platform::ConnStream>>(std::move(*stream));
      (void)platform::start_detached("client",
                                     [&fake, serve, client] { serve(fake, std::move(*client)); });
    }
  });
}

}  // namespace zorvek::fake_urbit
