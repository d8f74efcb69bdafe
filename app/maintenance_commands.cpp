// Maintenance's rows: memory operations, the runtime update, pier sizes and the schedules.
#include "app/command_rows.hpp"
#include "maintenance/memory_op.hpp"
#include "maintenance/runtime_update.hpp"
#include "ships/pier_size.hpp"
#include "state/schedule_commands.hpp"

namespace zorvek::app {

namespace {

state::Json schedule_list(const std::vector<state::MemorySchedule>& schedules) {
  // Starting from an array makes an empty list answer [] rather than null.
  state::Json list = state::Json::array();
  for (const auto& schedule : schedules) list.push_back(state::memory_schedule_to_json(schedule));
  return list;
}

// The four memory operations differ only in the operation they start.
Handler memory_op(std::string_view op) {
  // The capture is a view, not a copy, so the text behind op must outlive the table; the string
  // literals passed below do.
  return [op](const std::string& name, const ArgumentReader& args,
              const state::AppHandle& app) -> CommandResult {
    ZORVEK_ARG(pier, args.text("pierPath"));
    ZORVEK_ARG(state, managed_state(name, app));
    auto started = maintenance::run_memory_op(op, *pier, app, **state);
    // The error here is a record whose text is the reply, so null_reply, which passes on the error
    // itself, does not fit.
    if (!started) return std::unexpected(started.error().text);
    return state::Json(nullptr);
  };
}

}  // namespace

// These handlers share one shape: read the keys, fetch the ship state, run the body, turn its
// result into JSON. Commands with nothing to report answer null; the others answer a size, a
// schedule or a list. Each one needs the ship state, so without it they all end in the
// managed_state error once their arguments have been read.
CommandRows maintenance_command_rows() {
  return {
      {"pack_ship", RunsAs::InCall, memory_op("pack")},
      {"meld_ship", RunsAs::InCall, memory_op("meld")},
      {"roll_ship", RunsAs::InCall, memory_op("roll")},
      {"chop_ship", RunsAs::InCall, memory_op("chop")},
      {"runtime_update", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(maintenance::runtime_update(*pier, app, **state));
       }},
      {"refresh_ship_size_command", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(state, managed_state(name, app));
         // Unlike the all-ships refresh below, this one replies with the size itself.
         auto size = ships::refresh_ship_size(*pier, app, **state);
         if (!size) return std::unexpected(size.error());
         return state::Json(*size);
       }},
      {"refresh_all_ship_sizes", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader&,
          const state::AppHandle& app) -> CommandResult {
         // No key is read, so a raw byte payload is not refused here; that check sits in the
         // argument lookup.
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(ships::refresh_all_ship_sizes(app, **state));
       }},
      {"get_memory_schedule", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         // Read after pierPath, so {} is answered with the pierPath error and {"pierPath":"/p"}
         // with the one for op.
         ZORVEK_ARG(op, args.text("op"));
         ZORVEK_ARG(state, managed_state(name, app));
         auto found = state::get_memory_schedule(*pier, *op, **state);
         if (!found) return std::unexpected(found.error());
         // found holds two layers: the expected, checked above, and an optional inside it. Having
         // no schedule is a success and answers null.
         return *found ? state::memory_schedule_to_json(**found) : state::Json(nullptr);
       }},
      {"get_memory_schedules_for_ship", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(state, managed_state(name, app));
         auto found = state::get_memory_schedules_for_ship(*pier, **state);
         if (!found) return std::unexpected(found.error());
         return schedule_list(*found);
       }},
      {"list_memory_schedules", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader&,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(state, managed_state(name, app));
         // This body returns the list directly with no error case, so the state lookup is the one
         // failure handled here.
         return schedule_list(state::list_memory_schedules(**state));
       }},
      {"set_memory_schedule", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         // The whole schedule arrives under one key and is decoded before the state is touched, so
         // a malformed one changes nothing.
         ZORVEK_ARG(schedule, args.schedule("schedule"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(state::set_memory_schedule(*schedule, app, **state));
       }},
      {"clear_memory_schedule", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(op, args.text("op"));
         ZORVEK_ARG(state, managed_state(name, app));
         // Takes the same two keys as get_memory_schedule, so pier and op together pick the
         // schedule to clear.
         return null_reply(state::clear_memory_schedule(*pier, *op, app, **state));
       }},
      {"clear_all_memory_schedules_for_ship", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(state::clear_all_memory_schedules_for_ship(*pier, app, **state));
       }},
  };
}

}  // namespace zorvek::app
