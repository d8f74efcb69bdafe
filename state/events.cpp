/*
 * Builds the events sent to the page, each an event name with a JSON object as payload. The texts
 * passed in are copied into the payload, while the name is only a view and must outlive the event.
 * Keys keep the order in which they are assigned. Their spelling is not uniform: the size and
 * schedule events use pierPath, the other events built here with a pier use pier_path, so a
 * listener must read the one its event carries.
 */
#include "state/events.hpp"

#include <fmt/format.h>

namespace zorvek::state::events {

namespace {

// Without an error the key is still sent, holding null, so a listener finds it in either case.
Json error_or_null(const std::optional<std::string>& error) {
  return error ? Json(*error) : Json(nullptr);
}

}  // namespace

Event ship_log(std::string_view pier_path, std::string_view line) {
  Json payload = Json::object();
  payload["line"] = line;
  payload["pier_path"] = pier_path;
  // The move is needed: payload initialises a member of the result here, so it would otherwise be
  // copied.
  return {kShipLog, std::move(payload)};
}

// Shares its event name with ship_log but leaves the pier_path key out altogether, not null, so a
// listener must allow for its absence.
Event ship_log_without_pier(std::string_view line) {
  Json payload = Json::object();
  payload["line"] = line;
  return {kShipLog, std::move(payload)};
}

// Builds and sends in one step; like any emit through the handle, a failure to deliver is not
// reported to the caller.
void emit_ship_log(const AppHandle& app, std::string_view pier_path, std::string_view line) {
  app.emit(ship_log(pier_path, line));
}

Event ship_ready(std::string_view pier_path, std::uint16_t port) {
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  payload["port"] = port;
  payload["url"] = fmt::format("http://localhost:{}", port);
  return {kShipReady, std::move(payload)};
}

Event ship_exited(std::string_view pier_path) {
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  return {kShipExited, std::move(payload)};
}

Event ship_code(std::string_view pier_path, std::string_view code) {
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  payload["code"] = code;
  return {kShipCode, std::move(payload)};
}

Event ship_azimuth_name(std::string_view pier_path, std::string_view azimuth_name) {
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  payload["azimuth_name"] = azimuth_name;
  return {kShipAzimuthName, std::move(payload)};
}

Event ship_nickname_updated(std::string_view pier_path, std::string_view nickname) {
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  payload["nickname"] = nickname;
  return {kShipNicknameUpdated, std::move(payload)};
}

Event ship_icon_updated(std::string_view pier_path, std::string_view ship_icon) {
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  payload["ship_icon"] = ship_icon;
  return {kShipIconUpdated, std::move(payload)};
}

Event ship_size_updated(std::string_view pier_path, std::uint64_t size_bytes) {
  Json payload = Json::object();
  payload["pierPath"] = pier_path;
  payload["pierSizeBytes"] = size_bytes;
  return {kShipSizeUpdated, std::move(payload)};
}

// The caller builds the whole payload; it is passed on with no key added or checked.
Event download_progress(Json payload) {
  return {kDownloadProgress, std::move(payload)};
}

// The success flag and the error are sent as given and not checked against each other, so the
// caller must keep them consistent.
Event memory_op_done(std::string_view pier_path, std::string_view op, bool success,
                     const std::optional<std::string>& error) {
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  payload["op"] = op;
  payload["success"] = success;
  payload["error"] = error_or_null(error);
  return {kMemoryOpDone, std::move(payload)};
}

Event runtime_update_done(std::string_view pier_path, bool success,
                          const std::optional<std::string>& error) {
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  payload["success"] = success;
  payload["error"] = error_or_null(error);
  return {kRuntimeUpdateDone, std::move(payload)};
}

// Success is fixed to true, so this is for a change that has been made; a failure has no form
// here.
Event schedule_changed(std::string_view pier_path, std::string_view op) {
  Json payload = Json::object();
  payload["pierPath"] = pier_path;
  payload["op"] = op;
  payload["success"] = true;
  return {kMemoryScheduleUpdated, std::move(payload)};
}

Event schedule_deleted(std::string_view pier_path, std::string_view op) {
  Event event = schedule_changed(pier_path, op);
  // Added to the finished payload, so it comes last: pierPath, op, success, deleted.
  event.payload["deleted"] = true;
  return event;
}

// Uses the same event name as the two builders above but carries no op; the deletedAll key is what
// tells a listener that the pier's whole set is gone.
Event schedules_deleted_for_pier(std::string_view pier_path) {
  Json payload = Json::object();
  payload["pierPath"] = pier_path;
  payload["success"] = true;
  payload["deletedAll"] = true;
  return {kMemoryScheduleUpdated, std::move(payload)};
}

}  // namespace zorvek::state::events
