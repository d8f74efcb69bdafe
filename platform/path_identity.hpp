// One spelling for every name of a place on disk, so that two names of one folder compare equal.
//
// A pier can be named in many ways: `/ships/zod`, `/ships/zod/`, `/ships//zod`, `/ships/./zod`,
// a link to the folder, and on Windows `C:\Ships\ZOD` or `c:/ships/zod`. Only one runtime may
// ever work on a pier, so every check that asks "is this the same pier" compares identities,
// never texts.
//
// The identity is the path made absolute (against the working folder), lexically normal (no `.`,
// `..` or doubled separators), without trailing separators, with links resolved as far as the
// path exists, and on Windows with one kind of slash and without regard to letter case.
//
//   platform::path_identity("/ships/./zod/") == platform::path_identity("/ships/zod")   // true
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace zorvek::platform {

// The identity of a UTF-8 path. Never fails: what cannot be resolved is kept as written. The
// empty text has the empty identity, which equals no other.
[[nodiscard]] std::string path_identity(std::string_view path);

// The place a UTF-8 path leads to, as the system finds it: absolute, every link and `..`
// resolved as far as the path exists (a `..` after a link goes up from where the link leads),
// lexically normal, without trailing separators, letter case as written. Never fails: what
// cannot be resolved is kept as written.
[[nodiscard]] std::string resolved_path(std::string_view path);

// The place a UTF-8 path leads to, resolved by the system alone (every link and `..` followed,
// nothing folded as text): as `resolved_path` when the whole path exists. Nothing when nothing is
// at the path and it holds no `..`. The system's error text when it cannot be resolved: a link
// loop, a link or folder it may not follow, a missing part before a `..`.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> resolve_existing(
    std::string_view path);

// Whether the identity `inner` is the identity `outer` or names a place inside it: a whole
// part at a time, so `/ships/zod-2` is not inside `/ships/zod`.
[[nodiscard]] bool at_or_inside(std::string_view inner, std::string_view outer);

namespace internal {
// Everything but the letter case: absolute, links resolved where the path exists, lexically
// normal, without trailing separators, as UTF-8.
[[nodiscard]] std::string resolved_normal_path(std::string_view path);
// Whether a failed resolution says a part of the path is not there (or is no folder).
[[nodiscard]] bool is_missing_part(const std::error_code& ec);
}  // namespace internal

}  // namespace zorvek::platform
