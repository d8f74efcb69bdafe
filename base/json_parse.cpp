#include "base/json_parse.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

namespace zorvek::base {

namespace {

using Json = nlohmann::ordered_json;

// Builds the value tree itself, so that an object can hold a key twice and a value is moved,
// never copied, into the container that holds it. Each open array or object is a frame; an
// object gathers its pairs with keys that can still be moved and hands them to its storage when
// it closes.
class KeepingDuplicates : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(false); }
  bool key(string_t& value) override {
    frames_.back().key = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }
  Json take_root() { return std::move(root_); }

 private:
  struct Frame {
    bool is_array = false;
    Json array;
    std::vector<std::pair<std::string, Json>> pairs;
    std::string key;
  };

  bool put(Json value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (Frame& parent = frames_.back(); parent.is_array) {
      parent.array.get_ref<Json::array_t&>().push_back(std::move(value));
    } else {
      parent.pairs.emplace_back(std::move(parent.key), std::move(value));
    }
    return true;
  }
  bool open(bool is_array) {
    if (frames_.size() >= kMaxJsonDepth) {
      error_ = fmt::format("nested deeper than {} levels", kMaxJsonDepth);
      return false;
    }
    Frame frame;
    frame.is_array = is_array;
    if (is_array) frame.array = Json::array();
    frames_.push_back(std::move(frame));
    return true;
  }
  bool close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.is_array) return put(std::move(frame.array));
    Json object = Json::object();
    auto& items = object.get_ref<Json::object_t&>();
    items.reserve(frame.pairs.size());
    // The storage of an ordered object is a list of pairs: appending keeps repeated keys.
    for (auto& [name, value] : frame.pairs) items.emplace_back(std::move(name), std::move(value));
    return put(std::move(object));
  }

  Json root_;
  std::vector<Frame> frames_;
  std::string error_;
};

// Walks the text keeping only a depth count, and stops at the first top-level `key`.
class TopLevelScalar : public nlohmann::json_sax<Json> {
 public:
  explicit TopLevelScalar(std::string_view key) : key_(key) {}

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool value) override { return put(Json(value)); }
  bool number_integer(number_integer_t value) override { return put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return put(Json(value)); }
  bool string(string_t& value) override { return put(Json(std::move(value))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& value) override {
    wanted_ = depth_ == 1 && value == key_;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (depth_ == 0) return false;  // not an object
    return open();
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::optional<Json> found;

 private:
  bool put(Json value) {
    if (!wanted_ || depth_ != 1) return depth_ != 0;
    found = std::move(value);
    return false;
  }
  bool open() {
    if (wanted_ && depth_ == 1) return false;  // the member is no scalar
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::string_view key_;
  std::size_t depth_ = 0;
  bool wanted_ = false;
};

}  // namespace

std::optional<Json> json_top_level_scalar(std::string_view text, std::string_view key) {
  TopLevelScalar handler(key);
  try {
    (void)Json::sax_parse(text.begin(), text.end(), &handler, nlohmann::json::input_format_t::json,
                          false);
  } catch (const std::exception&) {
  }
  return std::move(handler.found);
}

std::expected<Json, std::string> parse_json_keeping_duplicates(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected("expected value at line 1 column 1");
  }
  // The reader takes a NUL byte for the end of its input, which would let anything follow it.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(fmt::format("a NUL byte at offset {} is not JSON", nul));
  }
  KeepingDuplicates handler;
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &handler, nlohmann::json::input_format_t::json,
                         true);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  if (!ok) return std::unexpected(handler.error().empty() ? "invalid JSON" : handler.error());
  return handler.take_root();
}

}  // namespace zorvek::base
