// The form in which the system reports an operating-system error:
// "{message} (os error {n})". The message comes from the platform layer
// (platform::os_error_message); this helper only assembles the text.
#pragma once

#include <string>
#include <string_view>

namespace zorvek::base {

[[nodiscard]] std::string os_error_text(std::string_view message, long code);

}  // namespace zorvek::base
