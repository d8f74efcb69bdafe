// The stand-in's conn endpoint: framed, jammed requests in, framed, jammed replies out.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "noun/noun.hpp"
#include "tests/fake_urbit/fake.hpp"

namespace zorvek::fake_urbit {

// What a request asks for: "drum-exit", "access-code", "recode", "version", "kelvin", "meld" (the
// khan threads the program sends), "thread" (another khan thread), "pack" ([0 %urth %pack]) or
// "unknown". `thread` holds the thread text of a khan request.
struct Request {
  std::string kind;
  std::optional<std::string> thread;
};
[[nodiscard]] Request classify_request(const noun::Noun& request);

// Starts serving on the endpoint for this run and returns its path.
[[nodiscard]] std::expected<std::string, std::string> start_conn(Fake& fake);

}  // namespace zorvek::fake_urbit
