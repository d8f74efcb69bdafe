/*
 * Builds sample events with the payload builders, using short made-up arguments, and compares each
 * event's name and serialized payload with fixed text. The rows sit in one table that a single
 * loop walks, so a new event needs a new row and no new code. Names are spelled out instead of
 * taken from the header's constants, so changing a constant fails here.
 */
#include "state/events.hpp"

#include <gtest/gtest.h>

namespace zorvek::state::events {
namespace {

// The page reads these keys by name and, in its logs, in this order.
TEST(Events, EveryEventHasItsNameAndItsKeysInOrder) {
  struct Case {
    Event event;
    std::string_view name;
    // The payload is compared as text, so a changed key order fails as surely as a changed key.
    const char* payload;
  };
  // The size of 5000000000 lies above 4294967295, the largest 32-bit value, so a builder that
  // narrowed it would print another number.
  const Case cases[] = {
      {ship_log("/p", "[zorvek] hi"), "ship-log", R"({"line":"[zorvek] hi","pier_path":"/p"})"},
      {ship_log_without_pier("[zorvek] got it"), "ship-log", R"({"line":"[zorvek] got it"})"},
      {ship_ready("/p", 8080), "ship-ready",
       R"({"pier_path":"/p","port":8080,"url":"http://localhost:8080"})"},
      {ship_exited("/p"), "ship-exited", R"({"pier_path":"/p"})"},
      {ship_code("/p", "lidlut"), "ship-code", R"({"pier_path":"/p","code":"lidlut"})"},
      {ship_azimuth_name("/p", "~zod"), "ship-azimuth-name",
       R"({"pier_path":"/p","azimuth_name":"~zod"})"},
      {ship_nickname_updated("/p", "home"), "ship-nickname-updated",
       R"({"pier_path":"/p","nickname":"home"})"},
      {ship_icon_updated("/p", "x.svg"), "ship-icon-updated",
       R"({"pier_path":"/p","ship_icon":"x.svg"})"},
      {ship_size_updated("/p", 5'000'000'000u), "ship-size-updated",
       R"({"pierPath":"/p","pierSizeBytes":5000000000})"},
      {download_progress(Json{{"percent", 50}}), "download-progress", R"({"percent":50})"},
      {memory_op_done("/p", "pack", true, std::nullopt), "memory-op-done",
       R"({"pier_path":"/p","op":"pack","success":true,"error":null})"},
      {memory_op_done("/p", "meld", false, "busy"), "memory-op-done",
       R"({"pier_path":"/p","op":"meld","success":false,"error":"busy"})"},
      {runtime_update_done("/p", true, std::nullopt), "runtime-update-done",
       R"({"pier_path":"/p","success":true,"error":null})"},
      {runtime_update_done("/p", false, "no"), "runtime-update-done",
       R"({"pier_path":"/p","success":false,"error":"no"})"},
      {schedule_changed("/p", "roll"), "memory-schedule-updated",
       R"({"pierPath":"/p","op":"roll","success":true})"},
      {schedule_deleted("/p", "chop"), "memory-schedule-updated",
       R"({"pierPath":"/p","op":"chop","success":true,"deleted":true})"},
      {schedules_deleted_for_pier("/p"), "memory-schedule-updated",
       R"({"pierPath":"/p","success":true,"deletedAll":true})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.event.name, c.name);
    // `dump()` without an indent writes no spaces, which is why the expected texts have none
    // between keys and values. Several rows share a name, so the printed payloads tell them apart.
    EXPECT_EQ(c.event.payload.dump(), c.payload) << c.name;
  }
}

}  // namespace
}  // namespace zorvek::state::events
