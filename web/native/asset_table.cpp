/*
 * Finds a page file by checking the one slot its path hashes to, which may hold a different path.
 */
#include "web/native/asset_table.hpp"

namespace zorvek::web {

const AssetEntry* find_asset(const AssetTable& table, std::string_view path) {
  if (table.entries.empty()) return nullptr;
  const AssetEntry& entry =
      table.entries[asset_slot(table.key, table.displacements, path, table.entries.size())];
  return entry.path == path ? &entry : nullptr;
}

}  // namespace zorvek::web
