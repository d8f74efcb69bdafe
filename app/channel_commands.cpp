// Ship communication's rows: the access code and version over the conn pipe, the click scries,
// the access code asked for again over lens.
#include "app/command_rows.hpp"
#include "channels/access_code.hpp"
#include "channels/click_ops.hpp"
#include "channels/lens.hpp"
#include "channels/version.hpp"

namespace zorvek::app {

namespace {

// A text or record reply, or the body's error text unchanged.
template <typename T>
CommandResult reply(const std::expected<T, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  if constexpr (std::is_same_v<T, std::string>) {
    return state::Json(*done);
  } else {
    return channels::to_json(*done);
  }
}

// The rows of the commands that take the pier path and the ship state.
template <typename Body>
Handler with_state(Body body) {
  return [body](const std::string& name, const ArgumentReader& args,
                const state::AppHandle& app) -> CommandResult {
    ZORVEK_ARG(pier, args.text("pierPath"));
    ZORVEK_ARG(state, managed_state(name, app));
    return reply(body(*pier, **state));
  };
}

// The rows of the click commands, which take the pier path and the application handle.
template <typename Body>
Handler with_app(Body body) {
  return [body](const std::string&, const ArgumentReader& args,
                const state::AppHandle& app) -> CommandResult {
    ZORVEK_ARG(pier, args.text("pierPath"));
    return reply(body(*pier, app));
  };
}

}  // namespace

CommandRows channel_command_rows() {
  return {
      {"request_access_code", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(channels::request_access_code(*pier, app, **state));
       }},
      {"conn_get_access_code", RunsAs::InCall, with_state(channels::conn_get_access_code)},
      {"recode", RunsAs::InCall, with_state(channels::recode)},
      {"conn_get_version", RunsAs::InCall, with_state(channels::conn_get_version)},
      {"scry_access_code", RunsAs::InCall, with_app(channels::scry_access_code)},
      {"scry_kelvin_version", RunsAs::InCall, with_app(channels::scry_kelvin_version)},
      {"scry_all_versions", RunsAs::InCall, with_app(channels::scry_all_versions)},
  };
}

}  // namespace zorvek::app
