// Every event the core sends to the page: its name and the builder of its payload, in one place
// so no event name is spelled twice and every emitter of an event sends the same keys.
//
//   app.emit(events::ship_log(pier_path, "[zorvek] Ship stopped."));
//   app.emit(events::ship_ready(pier_path, port));
//
// Payload keys are snake_case, except those of `ship-size-updated` and
// `memory-schedule-updated`, which the page reads in camelCase.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"

namespace zorvek::state::events {

inline constexpr std::string_view kShipLog = "ship-log";
inline constexpr std::string_view kShipReady = "ship-ready";
inline constexpr std::string_view kShipExited = "ship-exited";
inline constexpr std::string_view kShipCode = "ship-code";
inline constexpr std::string_view kShipAzimuthName = "ship-azimuth-name";
inline constexpr std::string_view kShipNicknameUpdated = "ship-nickname-updated";
inline constexpr std::string_view kShipIconUpdated = "ship-icon-updated";
inline constexpr std::string_view kShipSizeUpdated = "ship-size-updated";
inline constexpr std::string_view kDownloadProgress = "download-progress";
inline constexpr std::string_view kMemoryOpDone = "memory-op-done";
inline constexpr std::string_view kRuntimeUpdateDone = "runtime-update-done";
inline constexpr std::string_view kMemoryScheduleUpdated = "memory-schedule-updated";

// {"line", "pier_path"}: one line of a ship's terminal stream.
[[nodiscard]] Event ship_log(std::string_view pier_path, std::string_view line);
// {"line"}: a line that belongs to no pier yet (the download messages of a key-file boot).
[[nodiscard]] Event ship_log_without_pier(std::string_view line);
// Sends one line to the pier's terminal on the page (and, through the page, to its log file).
void emit_ship_log(const AppHandle& app, std::string_view pier_path, std::string_view line);

// {"pier_path", "port", "url"} with url "http://localhost:{port}".
[[nodiscard]] Event ship_ready(std::string_view pier_path, std::uint16_t port);
// {"pier_path"}
[[nodiscard]] Event ship_exited(std::string_view pier_path);
// {"pier_path", "code"}
[[nodiscard]] Event ship_code(std::string_view pier_path, std::string_view code);
// {"pier_path", "azimuth_name"}
[[nodiscard]] Event ship_azimuth_name(std::string_view pier_path, std::string_view azimuth_name);
// {"pier_path", "nickname"}
[[nodiscard]] Event ship_nickname_updated(std::string_view pier_path, std::string_view nickname);
// {"pier_path", "ship_icon"}
[[nodiscard]] Event ship_icon_updated(std::string_view pier_path, std::string_view ship_icon);
// {"pierPath", "pierSizeBytes"}
[[nodiscard]] Event ship_size_updated(std::string_view pier_path, std::uint64_t size_bytes);

// {"percent", "downloaded", "total"}: the payload is the download's own (runtime/progress.hpp).
[[nodiscard]] Event download_progress(Json payload);

// {"pier_path", "op", "success", "error"}: `error` the failure's text, null on success.
[[nodiscard]] Event memory_op_done(std::string_view pier_path, std::string_view op, bool success,
                                   const std::optional<std::string>& error);
// {"pier_path", "success", "error"}: `error` the failure's text, null on success.
[[nodiscard]] Event runtime_update_done(std::string_view pier_path, bool success,
                                        const std::optional<std::string>& error);

// The three forms of `memory-schedule-updated`, `success` always true:
// change {"pierPath", "op", "success"},
[[nodiscard]] Event schedule_changed(std::string_view pier_path, std::string_view op);
// deletion {"pierPath", "op", "success", "deleted"},
[[nodiscard]] Event schedule_deleted(std::string_view pier_path, std::string_view op);
// pier deletion {"pierPath", "success", "deletedAll"}.
[[nodiscard]] Event schedules_deleted_for_pier(std::string_view pier_path);

}  // namespace zorvek::state::events
