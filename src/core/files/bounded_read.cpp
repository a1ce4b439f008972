#include "core/files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace orvanta {

namespace {

BoundedRead probe(const std::string& path, std::int64_t maxBytes, bool wantBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {errno == ENOENT || errno == ENOTDIR ? FileStanding::missing : FileStanding::unreadable, {}};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) return {FileStanding::unreadable, {}};
  if (!wantBytes) return {FileStanding::readable, {}};
  // One byte over the bound tells a file that grew since fstat.
  std::string bytes(std::size_t(maxBytes) + 1, '\0');
  std::size_t used = 0;
  while (used < bytes.size()) {
    const auto n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {FileStanding::unreadable, {}};
    used += std::size_t(n);
  }
  if (used > std::size_t(maxBytes)) return {FileStanding::unreadable, {}};
  bytes.resize(used);
  return {FileStanding::readable, std::move(bytes)};
}

}  // namespace

FileStanding standingOf(const std::string& path, std::int64_t maxBytes) {
  return probe(path, maxBytes, false).standing;
}

BoundedRead readBounded(const std::string& path, std::int64_t maxBytes) { return probe(path, maxBytes, true); }

}  // namespace orvanta
