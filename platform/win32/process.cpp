#include "platform/process.hpp"

#include <windows.h>

#include <cwctype>
#include <mutex>

#include "platform/command_line.hpp"
#include "platform/internal/start_again.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/handle.hpp"
#include "platform/win32/wide.hpp"

namespace zorvek::platform {

namespace {

using win32::UniqueHandle;

class HandleReader : public PipeReader {
 public:
  explicit HandleReader(UniqueHandle handle) : handle_(std::move(handle)) {}
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    return win32::read_some(handle_.get(), buffer);
  }

 private:
  UniqueHandle handle_;
};

class HandleWriter : public PipeWriter {
 public:
  explicit HandleWriter(UniqueHandle handle) : handle_(std::move(handle)) {}
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    if (!handle_) return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
    return win32::write_all(handle_.get(), bytes);
  }
  void close() override { handle_.reset(); }

 private:
  UniqueHandle handle_;
};

class WinChild : public Child {
 public:
  WinChild(UniqueHandle process, DWORD id, UniqueHandle in, UniqueHandle out, UniqueHandle err)
      : process_(std::move(process)),
        id_(id),
        in_(std::move(in)),
        out_(std::move(out)),
        err_(std::move(err)) {}

  std::uint32_t id() const override { return id_; }
  std::unique_ptr<PipeWriter> take_stdin() override {
    if (!in_) return nullptr;
    return std::make_unique<HandleWriter>(std::move(in_));
  }
  std::unique_ptr<PipeReader> take_stdout() override {
    if (!out_) return nullptr;
    return std::make_unique<HandleReader>(std::move(out_));
  }
  std::unique_ptr<PipeReader> take_stderr() override {
    if (!err_) return nullptr;
    return std::make_unique<HandleReader>(std::move(err_));
  }

  std::expected<std::optional<int>, std::string> try_wait() override {
    const DWORD state = WaitForSingleObject(process_.get(), 0);
    if (state == WAIT_TIMEOUT) return std::nullopt;
    if (state != WAIT_OBJECT_0) return std::unexpected(last_os_error_text());
    return exit_code();
  }

  std::expected<int, std::string> wait() override {
    if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) {
      return std::unexpected(last_os_error_text());
    }
    return exit_code();
  }

  std::expected<void, std::string> kill() override {
    if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};
    if (!TerminateProcess(process_.get(), 1)) {
      const DWORD error = GetLastError();
      // Ending on its own between the check and the kill is what we wanted anyway.
      if (WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};
      return std::unexpected(os_error_text(static_cast<long>(error)));
    }
    return {};
  }

 private:
  std::expected<int, std::string> exit_code() {
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return std::unexpected(last_os_error_text());
    return static_cast<int>(code);
  }

  UniqueHandle process_;
  DWORD id_;
  UniqueHandle in_, out_, err_;
};

// The environment block of the child: ours, with `extra` added or replacing variables of that
// name (Windows compares names without regard to case).
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::wstring> extra_wide;
  for (const auto& [key, value] : extra) extra_wide.push_back(win32::to_wide(key + "=" + value));
  auto name_of = [](std::wstring_view entry) {
    // "=C:=C:\dir" entries start with '='; their name runs to the second '='.
    const auto eq = entry.find(L'=', 1);
    std::wstring name(entry.substr(0, eq));
    for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
  };
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring name = name_of(entry);
    bool replaced = false;
    for (const auto& item : extra_wide) replaced = replaced || name_of(item) == name;
    if (replaced) continue;
    block += entry;
    block.push_back(L'\0');
  }
  if (strings) FreeEnvironmentStringsW(strings);
  for (const auto& item : extra_wide) {
    block += item;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

std::expected<UniqueHandle, std::string> inheritable_null(bool for_reading) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE handle =
      CreateFileW(L"NUL", for_reading ? GENERIC_READ : GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  return UniqueHandle(handle);
}

// An inheritable copy of one of our own standard handles; NUL when we have none (a GUI program
// started without a console).
std::expected<UniqueHandle, std::string> inheritable_own(DWORD which, bool for_reading) {
  HANDLE own = GetStdHandle(which);
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return inheritable_null(for_reading);
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return inheritable_null(for_reading);
  }
  return UniqueHandle(copy);
}

}  // namespace

std::expected<std::unique_ptr<Child>, std::string> spawn(const SpawnOptions& options) {
  if (options.argv.empty() || options.argv[0].empty()) {
    return std::unexpected(os_error_text(ERROR_FILE_NOT_FOUND));
  }
  const StdioKind kinds[3] = {options.stdin_kind, options.stdout_kind, options.stderr_kind};
  const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  UniqueHandle child_ends[3];
  UniqueHandle parent_ends[3];
  for (int stream = 0; stream < 3; ++stream) {
    const bool reading = stream == 0;
    std::expected<UniqueHandle, std::string> end;
    switch (kinds[stream]) {
      case StdioKind::Inherit:
        end = inheritable_own(std_ids[stream], reading);
        break;
      case StdioKind::Null:
        end = inheritable_null(reading);
        break;
      case StdioKind::Piped: {
        // Only the child's end is inheritable, and the handle list below hands the child only
        // its own three handles: a pipe end of another ship never reaches this child, so that
        // ship's watcher still sees end of output when its own runtime exits.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
          return std::unexpected(last_os_error_text());
        }
        UniqueHandle r(read_end), w(write_end);
        UniqueHandle& ours = reading ? w : r;
        SetHandleInformation(ours.get(), HANDLE_FLAG_INHERIT, 0);
        parent_ends[stream] = std::move(ours);
        end = std::move(reading ? r : w);
        break;
      }
    }
    if (!end) return std::unexpected(end.error());
    child_ends[stream] = std::move(*end);
  }

  HANDLE inherited[3] = {child_ends[0].get(), child_ends[1].get(), child_ends[2].get()};
  const DWORD handle_count = 3;  // three distinct handles: each stream has its own copy
  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<char> attr_storage(attr_size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)) {
    return std::unexpected(last_os_error_text());
  }
  struct AttrGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~AttrGuard() { DeleteProcThreadAttributeList(list); }
  } guard{attrs};
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 handle_count * sizeof(HANDLE), nullptr, nullptr)) {
    return std::unexpected(last_os_error_text());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = inherited[0];
  startup.StartupInfo.hStdOutput = inherited[1];
  startup.StartupInfo.hStdError = inherited[2];
  startup.lpAttributeList = attrs;

  std::wstring command_line = win32::to_wide(windows_command_line(options.argv));
  // A program given by path runs exactly that file; a bare name ("taskkill") is searched for.
  const bool has_path = options.argv[0].find_first_of("/\\") != std::string::npos;
  const std::wstring application = win32::to_wide(options.argv[0]);
  std::wstring environment;
  if (!options.extra_env.empty()) environment = environment_block(options.extra_env);
  std::wstring working_dir;
  if (options.working_dir) working_dir = options.working_dir->wstring();

  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (options.no_console_window) flags |= CREATE_NO_WINDOW;
  PROCESS_INFORMATION info{};
  // Wine now and then loses a new process while it sets it up, before any of the program's code
  // runs (the Unix process behind it is gone), and answers ERROR_INTERNAL_ERROR: nothing of the
  // program ran and its handles went with it, so it is started again. Any other failure stands.
  const BOOL created = internal::start_again_while_lost(
      [&] {
        return CreateProcessW(
            has_path ? application.c_str() : nullptr, command_line.data(), nullptr, nullptr, TRUE,
            flags, environment.empty() ? nullptr : environment.data(),
            options.working_dir ? working_dir.c_str() : nullptr, &startup.StartupInfo, &info);
      },
      [] { return GetLastError() == ERROR_INTERNAL_ERROR; });
  if (!created) return std::unexpected(last_os_error_text());
  CloseHandle(info.hThread);
  return std::make_unique<WinChild>(UniqueHandle(info.hProcess), info.dwProcessId,
                                    std::move(parent_ends[0]), std::move(parent_ends[1]),
                                    std::move(parent_ends[2]));
}

}  // namespace zorvek::platform
