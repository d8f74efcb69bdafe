/*
 * Runs work on other threads in two ways. One uses a pthread with a chosen stack size and blocks
 * until it ends, bringing the work's exception back to the caller through a shared Job; the other
 * detaches a std::thread and reports just whether it started.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/os_error.hpp"

namespace zorvek::platform {
namespace {

struct Job {
  std::function<void()> work;
  std::exception_ptr failure;
};

// Catches everything, because an exception that escapes a thread's start function ends the
// process.
void* run_job(void* raw) {
  auto* job = static_cast<Job*>(raw);
  try {
    job->work();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes,
                                                std::function<void()> work) {
  // Lives on this stack frame while the thread uses it, which holds because the join comes before
  // the return.
  Job job{std::move(work), nullptr};
  pthread_attr_t attributes;
  if (int rc = pthread_attr_init(&attributes); rc != 0) {
    return std::unexpected(os_error_text(rc));
  }
  const std::size_t page = 4096;
  // Rounds up to whole pages: 100000 becomes 25 * 4096 = 102400.
  const std::size_t size =
      std::max<std::size_t>((stack_bytes + page - 1) / page * page, PTHREAD_STACK_MIN);
  int rc = pthread_attr_setstacksize(&attributes, size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(os_error_text(rc));
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return {};
}

std::expected<void, std::string> start_detached(std::string name, std::function<void()> work) {
  try {
    std::thread([name = std::move(name), work = std::move(work)] {
      run_reporting_failure(name, work);
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

}  // namespace zorvek::platform
