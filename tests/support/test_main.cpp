// The main of every test program. Background threads a test started (output watchers, fetchers,
// workers) may still be running when the last test is done; the program itself ends without
// running static destructors for the same reason, and so do the tests, so that no such thread
// meets a destroyed global on its way out. (Linux builds; Windows keeps the stock main, which
// ends cleanly under Wine, where ending the process at once left some test programs hanging.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int code = RUN_ALL_TESTS();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
