/*
 * Carries connections over Unix domain stream sockets named by a file path. The connecting and the
 * listening side both check what is at the path and build the same kind of address before opening
 * a socket. A connected descriptor then moves into a SocketStream, while a listener keeps its
 * socket and removes the path's entry when it is destroyed.
 */
#include "platform/conn_transport.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"
#include "platform/posix/socket_stream.hpp"

namespace zorvek::platform {

namespace {

std::expected<sockaddr_un, std::string> socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty()) return std::unexpected(os_error_text(ENOENT));
  // An equal size is refused too, which keeps room for the closing zero byte left by the
  // zero-initialised struct: with a 108-byte sun_path, the longest path is 107 bytes.
  if (path.size() >= sizeof address.sun_path) return std::unexpected(os_error_text(ENAMETOOLONG));
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

class SocketListener : public ConnListener {
 public:
  SocketListener(posix::UniqueFd fd, std::string path)
      : fd_(std::move(fd)), path_(std::move(path)) {}
  // The entry goes first; fd_ is a member, so it closes after this body has run.
  ~SocketListener() override { ::unlink(path_.c_str()); }
  std::expected<std::unique_ptr<ConnStream>, std::string> accept() override {
    return posix::accept_stream(fd_.get());
  }

 private:
  posix::UniqueFd fd_;
  std::string path_;
};

}  // namespace

std::expected<std::unique_ptr<ConnStream>, std::string> connect_conn(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(last_os_error_text());
  if (!S_ISSOCK(info.st_mode)) return std::unexpected(os_error_text(ENOTSOCK));
  auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(last_os_error_text());
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error_text());
  }
  return std::make_unique<posix::SocketStream>(std::move(fd));
}

std::expected<std::unique_ptr<ConnListener>, std::string> listen_conn(const std::string& path) {
  auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link is refused with EEXIST even if it leads to
  // a socket, whereas connect_conn follows links. A socket entry has to be removed because bind
  // fails on a name that exists.
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) return std::unexpected(os_error_text(EEXIST));
    ::unlink(path.c_str());
  }
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(last_os_error_text());
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(fd.get(), 16) != 0) {
    return std::unexpected(last_os_error_text());
  }
  return std::make_unique<SocketListener>(std::move(fd), path);
}

}  // namespace zorvek::platform
