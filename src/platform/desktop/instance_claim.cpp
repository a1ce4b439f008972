#include "platform/desktop/instance_claim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orvanta {

namespace {

// sun_path holds 108 bytes with its terminator; leave room for the
// temporary name QLocalServer binds before renaming into place.
constexpr std::size_t maxSocketPath = 90;
constexpr int connectTimeoutMs = 250;
constexpr int writeTimeoutMs = 1000;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The X display (its screen number dropped: ":0" and ":0.1" share one
// panel), else the Wayland display, as a file-name-safe key.
std::string displayKey() {
  std::string key;
  std::string display = environment("DISPLAY");
  if (!display.empty()) {
    const std::size_t colon = display.rfind(':');
    const std::size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && dot != std::string::npos && dot > colon) display.resize(dot);
    key = "x" + display;
  } else if (const std::string wayland = environment("WAYLAND_DISPLAY"); !wayland.empty()) {
    key = "wl-" + wayland;
  } else {
    key = "none";
  }
  if (key.size() > 40) key.resize(40);
  for (char& c : key) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    if (!safe) c = '_';
  }
  return key;
}

// A real folder (not a link) of this user that nobody else can enter.
bool isPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::string tempFolder() {
  std::string folder = environment("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::optional<std::string> fallbackFolder() {
  const std::string path = tempFolder() + "/orvanta-" + std::to_string(::geteuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  // Ours but too open (an old umask, a copy): close it before use. A
  // folder of anyone else is never used.
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 077) != 0) {
    ::chmod(path.c_str(), 0700);
  }
  if (!isPrivateFolder(path)) return std::nullopt;
  return path;
}

std::optional<InstancePaths> pathsIn(const std::string& folder, const std::string& key) {
  const std::string base = folder + "/orvanta-" + key;
  InstancePaths paths{base + ".socket", base + ".lock"};
  if (paths.socket.size() > maxSocketPath) return std::nullopt;
  return paths;
}

enum class Lock { taken, busy, unavailable };

Lock tryLock(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Lock::unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return busy ? Lock::busy : Lock::unavailable;
  }
  return Lock::taken;
}

// Closes the socket however the hand-over ends.
class Socket {
 public:
  Socket() : _fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~Socket() {
    if (_fd >= 0) ::close(_fd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return _fd; }

 private:
  int _fd;
};

bool waitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  int ready = 0;
  do {
    ready = ::poll(&entry, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (entry.revents & events) != 0;
}

}  // namespace

bool isCarriableToken(std::string_view token) {
  if (token.empty() || token.size() > activationTokenLimit) return false;
  for (const char c : token) {
    if (c < 0x21 || c > 0x7e || c == '"' || c == '\\') return false;
  }
  return true;
}

std::string toggleLine(std::string_view token) {
  std::string line(handoverPrefix);
  if (isCarriableToken(token)) {
    line += ' ';
    line += token;
  }
  line += '\n';
  return line;
}

std::string activationTokenFromEnvironment() {
  if (std::string id = environment("DESKTOP_STARTUP_ID"); isCarriableToken(id)) return id;
  if (std::string token = environment("XDG_ACTIVATION_TOKEN"); isCarriableToken(token)) return token;
  return {};
}

std::optional<InstancePaths> instancePathsFromEnvironment() {
  const std::string key = displayKey();
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (!runtime.empty() && isPrivateFolder(runtime)) {
    if (auto paths = pathsIn(runtime, key)) return paths;
  }
  if (auto folder = fallbackFolder()) return pathsIn(*folder, key);
  return std::nullopt;
}

InstanceClaim claimInstance(const InstancePaths& paths, const std::optional<std::string>& line,
                            std::chrono::milliseconds patience) {
  using Outcome = InstanceClaim::Outcome;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    int fd = -1;
    switch (tryLock(paths.lock, fd)) {
      case Lock::taken:
        return InstanceClaim{Outcome::primary, fd, true};
      case Lock::unavailable:
        // No lock file can be had here, so nothing can be shared.
        return InstanceClaim{Outcome::primary, -1, false};
      case Lock::busy:
        if (!line) return InstanceClaim{Outcome::handedOver};
        break;
    }
    if (handOverLine(paths.socket, *line)) return InstanceClaim{Outcome::handedOver};
    if (std::chrono::steady_clock::now() >= deadline) {
      // The lock's holder never answered: it hangs. This start takes the
      // socket over so that later starts reach a program that responds.
      return InstanceClaim{Outcome::primary, -1, true};
    }
    // The holder may be between taking the lock and listening, or on its
    // way out; either settles within a few rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

bool handOverLine(const std::string& socketPath, std::string_view line) {
  sockaddr_un name{};
  name.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof name.sun_path) return false;
  std::memcpy(name.sun_path, socketPath.data(), socketPath.size());
  const Socket socket;
  if (socket.fd() < 0) return false;
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0) {
    // A full backlog (EAGAIN) or nobody listening: the caller tries again.
    if (errno != EINPROGRESS) return false;
    if (!waitFor(socket.fd(), POLLOUT, connectTimeoutMs)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return false;
  }
  // A local socket's bytes sit in the receiver's queue once written, and
  // stay there after this process has gone.
  while (!line.empty()) {
    const ssize_t written = ::send(socket.fd(), line.data(), line.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && waitFor(socket.fd(), POLLOUT, writeTimeoutMs)) continue;
      return false;
    }
    line.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace orvanta
