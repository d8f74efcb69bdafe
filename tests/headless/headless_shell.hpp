// A `Shell` without a window: one JSON request per line on standard input, replies and events
// as JSON lines on standard output.
//
//   in:  {"id":1,"cmd":"get_running_ships","args":{}}
//        {"id":2,"cmd":"jam_atom","raw":[1,2,3]}            (a raw byte payload instead of args)
//   out: {"id":1,"ok":true,"value":[]}
//        {"id":2,"ok":false,"error":"invalid args `data` for command `jam_atom`: ..."}
//        {"event":"ship-nickname-updated","payload":{...}}
//
// Lines leave in the order they are produced, through one writer. At end of input the host
// waits for the answers still owed and ends.
#pragma once

#include "app/shell.hpp"

namespace zorvek::headless {

class HeadlessShell : public app::Shell {
 public:
  void build_context() override {}
  int run(std::shared_ptr<state::ShipState> state,
          std::function<void(const state::AppHandle&)> setup) override;
};

}  // namespace zorvek::headless
