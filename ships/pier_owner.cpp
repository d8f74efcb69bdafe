#include "ships/pier_owner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "ships/pier_identity.hpp"
#include "ships/pier_runtimes.hpp"
#include "ships/running_ships.hpp"

namespace zorvek::ships {

namespace {

// What holds a pier, by its identity. A pier is one place on disk whichever `ShipState` names
// it, so the claims are the program's, not one state's.
struct Claims {
  bool starting = false;
  std::string start_path;  // the pier text of the start under way
  bool start_stopped = false;
  const MaintenanceHold* hold = nullptr;
  bool hold_open = false;

  [[nodiscard]] bool empty() const { return !starting && hold == nullptr; }
};

class Owner {
 public:
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, Claims> piers;
  // The folders being deleted, by identity; one entry for each hold.
  std::multiset<std::string> deleting;

  // Called with `mutex` held.
  void drop_if_empty(const std::string& identity) {
    auto it = piers.find(identity);
    if (it != piers.end() && it->second.empty()) piers.erase(it);
    changed.notify_all();
  }
  [[nodiscard]] bool being_deleted(const std::string& identity) const {
    return std::ranges::any_of(
        deleting, [&](const std::string& folder) { return at_or_inside(identity, folder); });
  }
  [[nodiscard]] bool held_against(const std::string& identity, const MaintenanceHold* through) {
    auto it = piers.find(identity);
    return it != piers.end() && it->second.hold != nullptr && it->second.hold != through &&
           !it->second.hold_open;
  }
};

Owner& owner() {
  static auto* owner = new Owner();  // never destroyed: starts and workers may run at exit
  return *owner;
}

std::string maintenance_refusal(std::string_view pier_path) {
  return fmt::format("Maintenance already running for {}", pier_path);
}

std::string being_deleted_text(std::string_view pier_path) {
  return fmt::format("{} is being deleted", pier_path);
}

}  // namespace

DeletionHold::~DeletionHold() {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  if (auto it = o.deleting.find(identity_); it != o.deleting.end()) o.deleting.erase(it);
  o.changed.notify_all();
}

std::expected<std::unique_ptr<DeletionHold>, std::string> hold_for_deletion(
    std::string folder_identity) {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  // A start may be fetching its runtime for minutes: the deletion never waits for it.
  for (const auto& [identity, claims] : o.piers) {
    if (claims.starting && at_or_inside(identity, folder_identity)) {
      return std::unexpected(claims.start_path);
    }
  }
  // From here on no start inside begins.
  auto hold = std::make_unique<DeletionHold>(std::move(folder_identity));
  o.deleting.insert(hold->identity());
  return hold;
}

MaintenanceHold::MaintenanceHold(std::string identity, std::string pier_path)
    : identity_(std::move(identity)), pier_path_(std::move(pier_path)) {}

MaintenanceHold::~MaintenanceHold() {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  auto it = o.piers.find(identity_);
  if (it != o.piers.end() && it->second.hold == this) {
    it->second.hold = nullptr;
    it->second.hold_open = false;
  }
  o.drop_if_empty(identity_);
}

void MaintenanceHold::open() {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  auto it = o.piers.find(identity_);
  if (it != o.piers.end() && it->second.hold == this) it->second.hold_open = true;
}

bool MaintenanceHold::close_if_free(state::ShipState& state, std::string_view runtime_path) {
  Owner& o = owner();
  {
    std::lock_guard lock(o.mutex);
    auto it = o.piers.find(identity_);
    if (it == o.piers.end() || it->second.hold != this || it->second.starting ||
        is_pier_running(state, pier_path_)) {
      return false;
    }
    it->second.hold_open = false;
  }
  // Closed: no start can begin now, so a runtime found from here on was started before.
  if (!pier_occupants(state, pier_path_, runtime_path).taken()) return true;
  open();
  return false;
}

std::unique_ptr<MaintenanceHold> hold_for_maintenance(std::string_view pier_path) {
  auto hold = std::make_unique<MaintenanceHold>(pier_identity(pier_path), std::string(pier_path));
  Owner& o = owner();
  std::unique_lock lock(o.mutex);
  o.changed.wait(lock, [&] {
    auto it = o.piers.find(hold->identity());
    return it == o.piers.end() || (!it->second.starting && it->second.hold == nullptr);
  });
  Claims& claims = o.piers[hold->identity()];
  claims.hold = hold.get();
  claims.hold_open = false;
  return hold;
}

std::expected<void, std::string> refuse_if_held(std::string_view pier_path,
                                                const MaintenanceHold* through) {
  const std::string identity = pier_identity(pier_path);
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  if (o.held_against(identity, through)) return std::unexpected(maintenance_refusal(pier_path));
  if (o.being_deleted(identity)) return std::unexpected(being_deleted_text(pier_path));
  return {};
}

std::expected<void, std::string> refuse_if_being_deleted(std::string_view pier_path) {
  const std::string identity = pier_identity(pier_path);
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  if (o.being_deleted(identity)) return std::unexpected(being_deleted_text(pier_path));
  return {};
}

bool held_for_maintenance(std::string_view pier_path) {
  const std::string identity = pier_identity(pier_path);
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  auto it = o.piers.find(identity);
  return it != o.piers.end() && it->second.hold != nullptr;
}

PierReservation::~PierReservation() {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  auto it = o.piers.find(identity_);
  if (it != o.piers.end()) {
    it->second.starting = false;
    it->second.start_path.clear();
    it->second.start_stopped = false;
  }
  o.drop_if_empty(identity_);
}

bool PierReservation::stopped() const {
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  auto it = o.piers.find(identity_);
  return it != o.piers.end() && it->second.start_stopped;
}

bool stop_start_under_way(std::string_view pier_path) {
  const std::string identity = pier_identity(pier_path);
  Owner& o = owner();
  std::lock_guard lock(o.mutex);
  auto it = o.piers.find(identity);
  if (it == o.piers.end() || !it->second.starting) return false;
  it->second.start_stopped = true;
  return true;
}

std::expected<std::unique_ptr<PierReservation>, std::string> reserve_pier(
    state::ShipState& state, const std::string& pier_path, const std::string& ship_name,
    std::string_view runtime_path, const MaintenanceHold* through) {
  std::string identity = pier_identity(pier_path);
  const std::string already_running = fmt::format("{} is already running", ship_name);
  std::unique_ptr<PierReservation> held;
  {
    Owner& o = owner();
    std::lock_guard lock(o.mutex);
    if (o.held_against(identity, through)) return std::unexpected(maintenance_refusal(pier_path));
    if (o.being_deleted(identity)) return std::unexpected(being_deleted_text(pier_path));
    auto it = o.piers.find(identity);
    if (it != o.piers.end() && it->second.starting) return std::unexpected(already_running);
    // Under the owner's lock: a start that registers meanwhile held the pier until it did.
    if (is_pier_running(state, pier_path)) return std::unexpected(already_running);
    Claims& claims = o.piers[identity];
    claims.starting = true;
    claims.start_path = pier_path;
    claims.start_stopped = false;
    held = std::make_unique<PierReservation>(std::move(identity));
  }
  // Asked with the pier reserved, so no start of the program's own slips in meanwhile, and with
  // the owner's lock released: the process table may take seconds to read. A runtime that lives
  // without an entry (started outside the program, or a worker that outlived its runtime) would
  // share the pier with the new one. A lock that holds nothing (a crash left it, its id taken by
  // another ship's runtime or a shell) is cleared, as the runtime would refuse to start beside it.
  const PierOccupants seen = pier_occupants(state, pier_path, runtime_path);
  if (!clear_stale_locks(seen, StaleLocks::RuntimeAndVereLocks)) {
    return std::unexpected(already_running);
  }
  return held;
}

}  // namespace zorvek::ships
