#include "core/files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // Room for the file as fstat saw it and one byte more, which tells a file
  // that grew since; it grows as the file does, up to one byte over the
  // bound. Sized by the file, not the bound: a buffer is written as it is
  // made, and the bound is far above what these files hold.
  const std::size_t limit = std::size_t(maxBytes) + 1;
  std::string bytes(std::min(std::size_t(st.st_size) + 1, limit), '\0');
  std::size_t used = 0;
  while (true) {
    if (used == bytes.size()) {
      if (bytes.size() == limit) break;
      bytes.resize(std::min(bytes.size() * 2, limit));
    }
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
