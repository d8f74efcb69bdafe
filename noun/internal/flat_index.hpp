// An open-addressing map from 64-bit keys to 64-bit values, for the codec's per-call caches.
//
// A million-cell reply enters two million positions; node-based maps spend most of a decode
// allocating nodes, while this keeps everything in two flat arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "noun/internal/word_hash.hpp"

namespace zorvek::noun::internal {

class FlatIndex {
 public:
  explicit FlatIndex(std::size_t expected = 16) { rehash(capacity_for(expected)); }

  // The value under `key`, or nullptr.
  [[nodiscard]] const std::uint64_t* find(std::uint64_t key) const {
    for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
      if (!used_[i]) return nullptr;
      if (keys_[i] == key) return &values_[i];
    }
  }

  // The value under `key`, which the caller knows is there.
  [[nodiscard]] std::uint64_t at(std::uint64_t key) const {
    std::size_t i = slot(key);
    while (keys_[i] != key || !used_[i]) i = (i + 1) & mask_;
    return values_[i];
  }

  // Enters `value` under `key` unless the key is there; returns the value now under the key and
  // whether it was entered.
  std::pair<std::uint64_t, bool> try_emplace(std::uint64_t key, std::uint64_t value) {
    if ((size_ + 1) * 4 > keys_.size() * 3) rehash(keys_.size() * 2);
    std::size_t i = slot(key);
    for (; used_[i]; i = (i + 1) & mask_) {
      if (keys_[i] == key) return {values_[i], false};
    }
    used_[i] = 1;
    keys_[i] = key;
    values_[i] = value;
    ++size_;
    return {value, true};
  }

  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  static std::size_t capacity_for(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity * 3 < expected * 4) capacity *= 2;
    return capacity;
  }

  [[nodiscard]] std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>(mix_words(key, 0x51ed27)) & mask_;
  }

  void rehash(std::size_t capacity) {
    std::vector<std::uint64_t> keys(capacity);
    std::vector<std::uint64_t> values(capacity);
    std::vector<std::uint8_t> used(capacity);
    keys.swap(keys_);
    values.swap(values_);
    used.swap(used_);
    mask_ = capacity - 1;
    size_ = 0;
    for (std::size_t i = 0; i < used.size(); ++i) {
      if (used[i]) try_emplace(keys[i], values[i]);
    }
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint64_t> values_;
  std::vector<std::uint8_t> used_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace zorvek::noun::internal
