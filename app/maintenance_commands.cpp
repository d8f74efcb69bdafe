// Maintenance's rows: memory operations, the runtime update, pier sizes and the schedules.
#include "app/command_rows.hpp"

namespace zorvek::app {

CommandRows maintenance_command_rows() {
  return {
      {"pack_ship", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"meld_ship", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"roll_ship", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"chop_ship", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"runtime_update", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"refresh_ship_size_command", RunsAs::InCall,
       not_available_yet({"pierPath"}, {}, Needs::State)},
      {"refresh_all_ship_sizes", RunsAs::InCall, not_available_yet({}, {}, Needs::State)},
      {"get_memory_schedule", RunsAs::InCall,
       not_available_yet({"pierPath", "op"}, {}, Needs::State)},
      {"get_memory_schedules_for_ship", RunsAs::InCall,
       not_available_yet({"pierPath"}, {}, Needs::State)},
      {"list_memory_schedules", RunsAs::InCall, not_available_yet({}, {}, Needs::State)},
      {"set_memory_schedule", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(schedule, args.schedule("schedule"));
         ZORVEK_ARG(state, managed_state(name, app));
         return not_available(name);
       }},
      {"clear_memory_schedule", RunsAs::InCall,
       not_available_yet({"pierPath", "op"}, {}, Needs::State)},
      {"clear_all_memory_schedules_for_ship", RunsAs::InCall,
       not_available_yet({"pierPath"}, {}, Needs::State)},
  };
}

}  // namespace zorvek::app
