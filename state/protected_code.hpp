// The stored form of an access code in the ships file.
//
// A non-empty code is protected for the current user (platform/data_protection.hpp) and stored
// as "zorvek-protected:v1:" followed by the protected bytes in lowercase hex. The marker holds a
// ':', which no plain access code does, so a value without it is an old file's plain code and is
// taken as it stands.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zorvek::state {

inline constexpr std::string_view kProtectedCodeMarker = "zorvek-protected:v1:";

// The stored form; "" for the empty code. Fails (without the code in the text) when the code
// cannot be protected, so a code is never written in the clear.
[[nodiscard]] std::expected<std::string, std::string> seal_access_code(std::string_view code);

// The plain code of a stored value. A protected value that cannot be opened (another user's or
// machine's file, damage) gives "", so the ship fetches its code again.
[[nodiscard]] std::string open_access_code(std::string_view stored);

}  // namespace zorvek::state
