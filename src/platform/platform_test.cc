#include "platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../tests/scratch.h"

namespace {

TEST(File, ErrorNumbers) {
  platform::File file;
  EXPECT_EQ(platform::OpenForReading("/nonexistent", file), platform::kFileNotFound);
  EXPECT_EQ(platform::OpenForReading("/etc/passwd/x", file), platform::kPathNotFound);
  EXPECT_EQ(platform::Close(file), platform::kGeneralFailure);
  // Only regular files are opened, and the open never waits: not for a FIFO's writer, not
  // for a device that never ends.
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
  for (const std::string& path : {std::string("/"), dir / "fifo", dir / "zero"}) {
    EXPECT_EQ(platform::OpenForReading(path, file), platform::kAccessDenied) << path;
    EXPECT_FALSE(file.is_open());
  }
  platform::File directory{::open("/", O_RDONLY)};
  char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ(platform::Read(directory, buffer, sizeof buffer, got), platform::kAccessDenied);
  EXPECT_EQ(platform::Close(directory), 0);
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::WriteAll(platform::File{fd}, "x"), platform::kDiskFull);
  ::close(fd);
}

}  // namespace
