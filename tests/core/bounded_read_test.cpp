/*
 * Checks that readBounded and standingOf classify what stands at a path as readable, missing or
 * unreadable, and that neither blocks on a FIFO. Each row of the table builds its own scene in a
 * fresh scratch folder, then asks both functions about the same path and expects the same
 * standing. Both calls run under a time limit on another thread, so a blocking open becomes a
 * failed test and not a hung run.
 */
#include "core/files/bounded_read.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Small enough to test both sides of the limit: 16 bytes must still be read, 17 must not.
constexpr std::int64_t bound = 16;

// The stream is a temporary, so it is flushed and closed before the function returns and the
// reader finds the bytes in the file. Binary mode and a std::string keep zero bytes and line ends
// as they are.
void putFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A fresh folder under the temporary folder, removed with the test.
class ScratchFolder {
 public:
  // mkdtemp replaces the six X in place, so `name` holds the real path afterwards. If it fails,
  // the path stays empty, which the test checks before it writes.
  ScratchFolder() {
    std::string name = (fs::temp_directory_path() / "bounded-read-XXXXXX").string();
    if (::mkdtemp(name.data()) != nullptr) _path = name;
  }
  // Uses the overloads that take an error code, since an exception leaving a destructor would end
  // the program.
  ~ScratchFolder() {
    if (_path.empty()) return;
    std::error_code ignored;
    // Gives the owner back the rights a row may have taken away, before the folder is removed. In
    // rows that leave nothing at this path the call fails, and the error is ignored.
    fs::permissions(_path / "file", fs::perms::owner_all, ignored);
    fs::remove_all(_path, ignored);
  }
  // A copy would remove the same folder a second time, perhaps while the other object still uses
  // it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return _path; }

 private:
  fs::path _path;
};

struct Case {
  const char* name;
  // Makes what stands at the path, inside the scratch folder.
  std::function<void(const std::string& path)> make;
  // The path read, relative to the scratch folder.
  const char* read;
  // Expected from both functions.
  FileStanding standing;
  // Empty unless the standing is readable: a file over the bound yields no bytes at all, not its
  // first 16.
  std::string bytes;
  bool onlyWhenNotRoot = false;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of the object's raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs `read` on a thread of its own and waits for it a while; if it is
// stuck in a FIFO's open, a writer comes along to free it.
template <class Read>
auto within(Read read, const std::string& path) -> std::optional<decltype(read())> {
  // The future of std::async waits for its thread when destroyed, so a reader that stays stuck
  // would hang this function on return as well.
  auto reading = std::async(std::launch::async, read);
  if (reading.wait_for(5s) == std::future_status::ready) return reading.get();
  // With O_NONBLOCK this open fails at once if nobody is reading, instead of getting stuck itself.
  // Closing the descriptor again gives the freed reader an end of file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
  reading.wait();
  // The late result is dropped: a read that needed help counts as having waited.
  return std::nullopt;
}

class BoundedReadTable : public ::testing::TestWithParam<Case> {};

TEST_P(BoundedReadTable, TellsWhatStandsAtThePathWithoutWaiting) {
  const Case& c = GetParam();
  if (c.onlyWhenNotRoot && ::geteuid() == 0) GTEST_SKIP() << "root reads any file whatever its mode";
  ScratchFolder folder;
  // With an empty path the row would create "file" in the working directory, so the test must stop
  // here.
  ASSERT_FALSE(folder.path().empty());
  c.make((folder.path() / "file").string());
  // Differs from the path given to `make` in the rows that read "folder/file" or "file/inner".
  const std::string path = (folder.path() / c.read).string();

  const auto read = within([&] { return readBounded(path, bound); }, path);
  ASSERT_TRUE(read.has_value()) << "readBounded waited on the file";
  EXPECT_EQ(read->standing, c.standing);
  EXPECT_EQ(read->bytes, c.bytes);

  const auto standing = within([&] { return standingOf(path, bound); }, path);
  ASSERT_TRUE(standing.has_value()) << "standingOf waited on the file";
  EXPECT_EQ(*standing, c.standing);
}

// The first row passes the length 6 explicitly, because a string made from the bare literal would
// end at the zero byte after "ab".
INSTANTIATE_TEST_SUITE_P(
    Files, BoundedReadTable,
    ::testing::Values(
        Case{"RegularFile", [](const std::string& p) { putFile(p, std::string("ab\0cd\n", 6)); }, "file",
             FileStanding::readable, std::string("ab\0cd\n", 6)},
        Case{"EmptyFile", [](const std::string& p) { putFile(p, ""); }, "file", FileStanding::readable, ""},
        Case{"AtTheBound", [](const std::string& p) { putFile(p, std::string(bound, 'x')); }, "file",
             FileStanding::readable, std::string(bound, 'x')},
        Case{"OverTheBound", [](const std::string& p) { putFile(p, std::string(bound + 1, 'x')); }, "file",
             FileStanding::unreadable, ""},
        // A hole: nothing of it is read, its size alone is against it.
        Case{"LargeSparseFile",
             [](const std::string& p) {
               // One real byte, then the size is raised to 2^30 bytes without writing them.
               putFile(p, "x");
               fs::resize_file(p, std::uintmax_t{1} << 30);
             },
             "file", FileStanding::unreadable, ""},
        Case{"Missing", [](const std::string&) {}, "file", FileStanding::missing, ""},
        Case{"MissingFolderOnTheWay", [](const std::string&) {}, "folder/file", FileStanding::missing, ""},
        Case{"FileWhereAFolderShouldBe", [](const std::string& p) { putFile(p, "x"); }, "file/inner",
             FileStanding::missing, ""},
        Case{"Directory", [](const std::string& p) { fs::create_directory(p); }, "file", FileStanding::unreadable,
             ""},
        Case{"FifoWithoutWriter", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "file",
             FileStanding::unreadable, ""},
        Case{"SymlinkToRegularFile",
             [](const std::string& p) {
               // The target lies beside the link in the scratch folder, so it is removed with it.
               putFile(p + ".target", "linked");
               fs::create_symlink(p + ".target", p);
             },
             "file", FileStanding::readable, "linked"},
        Case{"WithoutReadPermission",
             [](const std::string& p) {
               putFile(p, "secret");
               fs::permissions(p, fs::perms::none);
             },
             "file", FileStanding::unreadable, "", true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvanta
