// A running ship's stdin feeder: the one thread that writes dojo lines into its runtime.
//
// `send_dojo` queues texts on the ship's `StdinChannel`; the feeder writes each, in order and
// once, followed by a single LF. It lives as long as the channel entry, not as long as the
// runtime: texts queued after the runtime has exited go to a closed pipe and are lost.
#pragma once

#include <memory>
#include <string>

#include "base/channel.hpp"
#include "platform/process.hpp"

namespace zorvek::ships {

// Thread body: writes every queued text and an LF (no CR) to `runtime_stdin`, unbuffered; a
// failed write loses that text only. Returns, closing the runtime's standard input, once the queue
// is closed and empty.
void write_ship_stdin(base::Receiver<std::string> queue,
                      std::unique_ptr<platform::PipeWriter> runtime_stdin);

}  // namespace zorvek::ships
