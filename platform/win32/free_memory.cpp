/*
 * Asks the process's default heap to coalesce and decommit free memory.
 */
#include "platform/free_memory.hpp"

#include <windows.h>

namespace zorvek::platform {

void release_free_memory() {
  (void)::HeapCompact(::GetProcessHeap(), 0);
}

}  // namespace zorvek::platform
