// The stand-in's lens endpoint: HTTP on a loopback port, answering the dojo bodies the program
// sends ("+code", "our", cancel).
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "tests/fake_urbit/fake.hpp"

namespace zorvek::fake_urbit {

// Starts the server on 127.0.0.1 (port `lens-port`, or any free one) and returns its port.
[[nodiscard]] std::expected<std::uint16_t, std::string> start_lens(Fake& fake);

}  // namespace zorvek::fake_urbit
