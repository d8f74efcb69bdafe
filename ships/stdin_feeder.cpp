#include "ships/stdin_feeder.hpp"

namespace zorvek::ships {

void write_ship_stdin(base::Receiver<std::string> queue,
                      std::unique_ptr<platform::PipeWriter> runtime_stdin) {
  while (auto text = queue.recv()) {
    if (!runtime_stdin) continue;
    text->push_back('\n');
    // One write per text, so a text never reaches the runtime in pieces mixed with another.
    (void)runtime_stdin->write_all(*text);
  }
  if (runtime_stdin) runtime_stdin->close();
}

}  // namespace zorvek::ships
