// Running work on a thread with a stack of a chosen size, and waiting for it.
//
// The standard thread has the system's default stack and no way to choose another. Start-up
// builds its configuration on an 8 MiB thread; tests run the noun codec on a 1 MiB thread to
// show that hostile, deeply nested nouns never recurse on the stack.
//
//   auto done = platform::run_with_stack(8 << 20, [] { build_configuration(); });
//   if (!done) report(done.error());
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace zorvek::platform {

// Runs `work` on a new thread whose stack holds `stack_bytes` (rounded up to what the system
// allows) and waits for it to end. An exception thrown by `work` is thrown again here. The error
// is the system's text when the thread could not be started.
[[nodiscard]] std::expected<void, std::string> run_with_stack(std::size_t stack_bytes,
                                                              std::function<void()> work);

}  // namespace zorvek::platform
