/*
 * Catches what a thread's work throws and turns it into one line on standard error; the second
 * handler covers thrown values that carry no text, such as an int.
 */
#include "platform/thread.hpp"

#include <fmt/format.h>

#include <exception>

#include "platform/console.hpp"

namespace zorvek::platform {

namespace {

void report_stop(const std::string& name, std::string_view reason) {
  write_stderr(fmt::format("[zorvek] The {} thread stopped: {}\n", name, reason));
}

}  // namespace

void run_reporting_failure(const std::string& name, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    report_stop(name, e.what());
  } catch (...) {
    report_stop(name, "unknown error");
  }
}

}  // namespace zorvek::platform
