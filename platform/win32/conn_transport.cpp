/*
 * Carries a byte stream between processes over local named pipes. listen_conn creates the first
 * pipe instance for a PipeListener; accept waits for a client on the pending instance, wraps it in
 * a PipeStream and prepares the next one. connect_conn opens the client end. Both entry points
 * check the name first, and both ends share PipeStream, whose server flag decides how closing
 * goes.
 */
#include "platform/conn_transport.hpp"

#include <windows.h>

#include <cwctype>

#include "platform/os_error.hpp"
#include "platform/win32/handle.hpp"
#include "platform/win32/wide.hpp"

namespace zorvek::platform {

namespace {

using win32::UniqueHandle;

bool is_pipe_name(std::wstring_view path) {
  constexpr std::wstring_view kPrefix = L"\\\\.\\pipe\\";
  // The bare 9-character prefix names no pipe and is refused. Lowercasing the path below lets
  // \\.\PIPE\a pass, since pipe names ignore case.
  if (path.size() <= kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::towlower(path[i]) != kPrefix[i]) return false;
  }
  return true;
}

class PipeStream : public ConnStream {
 public:
  PipeStream(UniqueHandle handle, bool server) : handle_(std::move(handle)), server_(server) {}
  ~PipeStream() override { close(); }
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    return win32::read_some(handle_.get(), buffer);
  }
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    // win32::write_all reports success for empty input without looking at the handle, so a write
    // after close is caught here.
    if (!handle_) return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
    return win32::write_all(handle_.get(), bytes);
  }
  // On the server side the flush can block until the client has read everything, so destruction
  // may wait too. Disconnecting first would discard unread bytes. A repeated close finds no handle
  // and does nothing.
  void close() override {
    if (handle_ && server_) {
      // Let the client read what was written before the instance goes away.
      FlushFileBuffers(handle_.get());
      DisconnectNamedPipe(handle_.get());
    }
    handle_.reset();
  }

 private:
  UniqueHandle handle_;
  bool server_;
};

std::expected<UniqueHandle, std::string> new_instance(const std::wstring& name, bool first) {
  DWORD open_mode = PIPE_ACCESS_DUPLEX;
  // Creation then fails if the name already exists, so a listener cannot join a pipe that is
  // already being served. Later instances must omit the flag.
  if (first) open_mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
  HANDLE pipe =
      CreateNamedPipeW(name.c_str(), open_mode,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                       PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  return UniqueHandle(pipe);
}

class PipeListener : public ConnListener {
 public:
  PipeListener(std::wstring name, UniqueHandle next)
      : name_(std::move(name)), next_(std::move(next)) {}
  std::expected<std::unique_ptr<ConnStream>, std::string> accept() override {
    // Empty when the previous accept could not create a successor; creation is retried here and
    // its error now reported.
    if (!next_) {
      auto instance = new_instance(name_, false);
      if (!instance) return std::unexpected(instance.error());
      next_ = std::move(*instance);
    }
    // A client may connect between the instance's creation and this call, which then returns FALSE
    // with ERROR_PIPE_CONNECTED: a success.
    if (!ConnectNamedPipe(next_.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      return std::unexpected(last_os_error_text());
    }
    auto connected = std::move(next_);
    // The next instance exists before this connection is served, so a second client finds
    // the name open instead of "not found".
    if (auto instance = new_instance(name_, false)) next_ = std::move(*instance);
    return std::make_unique<PipeStream>(std::move(connected), true);
  }

 private:
  std::wstring name_;
  UniqueHandle next_;
};

}  // namespace

std::expected<std::unique_ptr<ConnStream>, std::string> connect_conn(const std::string& path) {
  const std::wstring name = win32::to_wide(path);
  // Only a pipe: the path comes from a runtime's output and must never open a file or device.
  if (!is_pipe_name(name)) return std::unexpected(os_error_text(ERROR_BAD_PATHNAME));
  for (;;) {
    // Identification level only: the pipe's server may learn who we are, never act as us.
    HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      return std::make_unique<PipeStream>(UniqueHandle(pipe), false);
    }
    if (GetLastError() != ERROR_PIPE_BUSY) return std::unexpected(last_os_error_text());
    // A free instance is not reserved: another client may take it first, so the loop tries to open
    // again.
    if (!WaitNamedPipeW(name.c_str(), NMPWAIT_WAIT_FOREVER)) {
      return std::unexpected(last_os_error_text());
    }
  }
}

std::expected<std::unique_ptr<ConnListener>, std::string> listen_conn(const std::string& path) {
  const std::wstring name = win32::to_wide(path);
  if (!is_pipe_name(name)) return std::unexpected(os_error_text(ERROR_BAD_PATHNAME));
  auto first = new_instance(name, true);
  if (!first) return std::unexpected(first.error());
  return std::make_unique<PipeListener>(name, std::move(*first));
}

}  // namespace zorvek::platform
