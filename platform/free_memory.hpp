// Handing memory the program no longer uses back to the system.
//
// The allocator keeps freed memory for later use, and after a burst (a flood of output passed
// through to the page) it may keep tens of MiB that the program will not need again soon.
#pragma once

namespace zorvek::platform {

// Returns the free memory the allocator holds to the system, as far as it can (Linux: every
// arena's free pages; Windows: the process heap compacted). Takes milliseconds: call it once a
// burst is over, not per allocation.
void release_free_memory();

}  // namespace zorvek::platform
