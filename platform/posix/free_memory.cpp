/*
 * Asks glibc to hand unused heap memory back to the system.
 */
#include "platform/free_memory.hpp"

#include <malloc.h>

namespace zorvek::platform {

void release_free_memory() {
  (void)::malloc_trim(0);
}

}  // namespace zorvek::platform
