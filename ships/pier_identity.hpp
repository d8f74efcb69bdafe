// Which pier a pier text names, and where it lies.
//
// A pier can be written in many ways (`/ships/zod`, `/ships/zod/`, `/ships/./zod`, a link to the
// folder), while the records, registries and events keep the text exactly as the page sent it.
// Every question "is this the same pier" compares identities (platform/path_identity.hpp), never
// texts.
//
//   ships::same_pier("/ships/./zod/", "/ships/zod");   // true
//   ships::pier_place("/ships/zod/");                  // {"/ships", "zod"}
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/path_identity.hpp"

namespace zorvek::ships {

// The pier's identity: two pier texts name one pier when their identities are equal. It asks the
// file system (links), so it may take as long as the disk under the pier does.
[[nodiscard]] std::string pier_identity(std::string_view pier_path);
[[nodiscard]] bool same_pier(std::string_view a, std::string_view b);

// Whether the identity `inner` is the identity `outer` or names a place inside it.
using platform::at_or_inside;

// The folder that holds the pier and the pier's folder name, trailing separators ignored:
// "/ships" and "zod" for "/ships/zod" and for "/ships/zod/" alike. Nothing for a root, a bare
// name without a folder, an empty path, or a last component "." or "..".
struct PierPlace {
  std::string folder;
  std::string name;
};
[[nodiscard]] std::optional<PierPlace> pier_place(std::string_view pier_path);

}  // namespace zorvek::ships
