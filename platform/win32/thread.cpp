#include "platform/thread.hpp"

#include <windows.h>

#include <exception>
#include <memory>
#include <string>

#include "platform/os_error.hpp"

namespace zorvek::platform {
namespace {

struct Job {
  std::function<void()> work;
  std::exception_ptr failure;
};

DWORD WINAPI run_job(LPVOID raw) {
  auto* job = static_cast<Job*>(raw);
  try {
    job->work();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return 0;
}

struct Detached {
  std::string name;
  std::function<void()> work;
};

DWORD WINAPI run_detached(LPVOID raw) {
  const std::unique_ptr<Detached> job(static_cast<Detached*>(raw));
  run_reporting_failure(job->name, job->work);
  return 0;
}

}  // namespace

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes,
                                                std::function<void()> work) {
  Job job{std::move(work), nullptr};
  // Reserve exactly this much address space for the stack instead of only committing it, so
  // the size is the real limit, as on Linux.
  HANDLE thread =
      CreateThread(nullptr, stack_bytes, run_job, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::unexpected(last_os_error_text());
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  if (job.failure) std::rethrow_exception(job.failure);
  return {};
}

// A thread of the system's own, started running, whose handle we let go at once. A detached thread
// of the compiler's POSIX thread layer (which starts each thread suspended, then resumes it) was
// seen under Wine on a loaded machine never to run its work: the thread was gone, and what the
// work owned (a pipe a client had already reached) stayed open with nobody to serve it.
std::expected<void, std::string> start_detached(std::string name, std::function<void()> work) {
  auto job = std::make_unique<Detached>(Detached{std::move(name), std::move(work)});
  HANDLE thread = CreateThread(nullptr, 0, run_detached, job.get(), 0, nullptr);
  if (thread == nullptr) return std::unexpected(last_os_error_text());
  job.release();
  CloseHandle(thread);
  return {};
}

}  // namespace zorvek::platform
