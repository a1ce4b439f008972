#pragma once

#include <cstdint>
#include <string>

namespace orvanta {

// What stands at a path, as a file of ours sees it.
enum class FileStanding {
  missing,     // nothing there, or a folder on the way is not a folder
  unreadable,  // not a regular file, no permission, longer than the bound
  readable,    // a regular file no longer than the bound
};

struct BoundedRead {
  FileStanding standing;
  std::string bytes;  // the whole file when readable, else empty
};

// Both never wait: the open does not block on a FIFO's writer, and anything
// but a regular file of at most `maxBytes` bytes is unreadable before a
// byte is read. `path` is in the file system's encoding.
FileStanding standingOf(const std::string& path, std::int64_t maxBytes);
// A file that grows past `maxBytes` while it is read is unreadable too.
BoundedRead readBounded(const std::string& path, std::int64_t maxBytes);

}  // namespace orvanta
