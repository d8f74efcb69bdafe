// The main of every test program. Background threads a test started (output watchers, fetchers,
// workers) may still be running when the last test is done; the program ends where it stands,
// without static destructors or library clean-up, so that no such thread meets a destroyed
// global on its way out and the end waits for none of them.
#include <gtest/gtest.h>

#include "platform/current_process.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zorvek::platform::end_process_now(RUN_ALL_TESTS());
}
