/*
 * Works out the download percentage and packs it with the byte counts into a JSON object;
 * progress_payload passes the percentage through float_json_number so that its text stays short.
 */
#include "runtime/progress.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace zorvek::runtime {

float progress_percent(std::uint64_t downloaded, std::uint64_t total) {
  if (total == 0) return 0.0f;
  return static_cast<float>(downloaded) / static_cast<float>(total) * 100.0f;
}

nlohmann::ordered_json float_json_number(float value) {
  if (!std::isfinite(value)) return nullptr;
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double widened = static_cast<double>(value);
  // If either conversion fails, widened keeps the float's plain widening.
  if (written.ec == std::errc()) std::from_chars(text, written.ptr, widened);
  return widened;
}

nlohmann::ordered_json progress_payload(std::uint64_t downloaded, std::uint64_t total) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["percent"] = float_json_number(progress_percent(downloaded, total));
  payload["downloaded"] = downloaded;
  payload["total"] = total;
  return payload;
}

}  // namespace zorvek::runtime
