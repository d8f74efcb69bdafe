// The accept loop the stand-in's conn socket and lens endpoint share.
#pragma once

#include <memory>

#include "platform/conn_transport.hpp"
#include "tests/fake_urbit/fake.hpp"

namespace zorvek::fake_urbit {

using ServeClient = void (*)(Fake& fake, std::unique_ptr<platform::ConnStream> stream);

// Accepts clients on a thread of its own until the listener fails, and serves each on a thread of
// its own, so one client that never sends a whole request cannot hold up the next. The listener
// lives as long as the process.
void serve_clients(Fake& fake, std::unique_ptr<platform::ConnListener> listener, ServeClient serve);

}  // namespace zorvek::fake_urbit
