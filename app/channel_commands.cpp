// Ship communication's rows: the access code and version over the conn pipe, the click scries.
#include "app/command_rows.hpp"

namespace zorvek::app {

CommandRows channel_command_rows() {
  return {
      {"request_access_code", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"conn_get_access_code", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"recode", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"conn_get_version", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::State)},
      {"scry_access_code", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::Nothing)},
      {"scry_kelvin_version", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::Nothing)},
      {"scry_all_versions", RunsAs::InCall, not_available_yet({"pierPath"}, {}, Needs::Nothing)},
  };
}

}  // namespace zorvek::app
