#include "platform/thread.hpp"

#include <windows.h>

#include <exception>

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

}  // namespace zorvek::platform
