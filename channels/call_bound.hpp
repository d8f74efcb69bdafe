// How long a command waits for a ship or a helper program that may never answer.
//
// The conn pipe and the click script have no time limit of their own: a ship that accepts a
// connection and never replies, or a script that hangs, would hold the caller for good. Commands
// run one at a time on the command thread, so one hung ship would freeze every other ship's
// commands. Such work therefore runs on a thread of its own and the caller waits for it at most
// this long (60 s, generous for a thread that a busy ship runs), then reports the wait as the
// step's failure and goes on. The abandoned work ends by itself when the ship or the script
// finally lets go.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zorvek::channels {

inline constexpr std::chrono::milliseconds kCallBound = std::chrono::seconds(60);

// The bound in use: `kCallBound` unless a test replaced it.
[[nodiscard]] std::chrono::milliseconds call_bound();

// Replaces the bound for the rest of the run (nothing restores `kCallBound` but passing
// nothing). Only tests call this, so a hung peer costs them milliseconds.
void set_call_bound(std::optional<std::chrono::milliseconds> bound);

// "no answer within 60 seconds" for the bound in use.
[[nodiscard]] std::string no_answer_text();

}  // namespace zorvek::channels
