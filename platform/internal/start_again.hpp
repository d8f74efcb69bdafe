// Starting a program once more when the system lost the new process before any of its code ran.
//
//   BOOL created = start_again_while_lost([&] { return CreateProcessW(...); },
//                                         [] { return GetLastError() == ERROR_INTERNAL_ERROR; });
#pragma once

namespace zorvek::platform::internal {

inline constexpr int kStartTries = 3;

// Calls `start` until it succeeds, fails otherwise than by a lost start (`lost`, asked right after
// the failed call, says which), or has been called kStartTries times; gives its last answer.
template <typename Start, typename Lost>
auto start_again_while_lost(Start&& start, Lost&& lost) {
  auto answer = start();
  for (int tries = 1; tries < kStartTries && !answer && lost(); ++tries) answer = start();
  return answer;
}

}  // namespace zorvek::platform::internal
