#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/sanitizer.h"
#include "tests/scratch.h"

namespace {

TEST(File, ErrorNumbers) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  platform::File file;
  EXPECT_EQ(platform::OpenForReading(dir / "missing", file), platform::kFileNotFound);
  EXPECT_EQ(platform::OpenForReading(dir / "file/x", file), platform::kPathNotFound);
  EXPECT_EQ(platform::Close(file), platform::kGeneralFailure);
  // Only regular files are opened, and the open never waits.
  EXPECT_EQ(platform::OpenForReading(dir.path().string(), file), platform::kAccessDenied);
  EXPECT_FALSE(file.is_open());
  // What is there already is the name's fault; a directory that is not there is not.
  bool name_fault = false;
  EXPECT_EQ(platform::CreateExclusive(dir / "file", file, name_fault), platform::kAccessDenied);
  EXPECT_TRUE(name_fault);
  EXPECT_NE(platform::CreateExclusive(dir / "missing/x", file, name_fault), 0);
}

TEST(File, ReadWriteAndIdentity) {
  ScratchDir dir;
  platform::File file;
  bool name_fault = true;
  ASSERT_EQ(platform::CreateExclusive(dir / "out", file, name_fault), 0);
  EXPECT_FALSE(name_fault);
  EXPECT_EQ(platform::WriteAll(file, "first "), 0);
  EXPECT_EQ(platform::WriteAll(file, "second"), 0);
  // The handle and every name of its file tell the same file; another file differs.
  WriteFile(dir / "other", "x");
  std::filesystem::create_hard_link(dir / "out", dir / "link");
  platform::FileIdentity written;
  platform::EntryFacts out, link, other;
  EXPECT_TRUE(platform::IdentifyFile(file, written));
  ASSERT_TRUE(platform::Describe(dir / "out", out));
  ASSERT_TRUE(platform::Describe(dir / "link", link));
  ASSERT_TRUE(platform::Describe(dir / "other", other));
  EXPECT_TRUE(platform::SameFile(out.identity, written));
  EXPECT_TRUE(platform::SameFile(link.identity, written));
  EXPECT_FALSE(platform::SameFile(other.identity, written));
  EXPECT_EQ(platform::Close(file), 0);
  EXPECT_EQ(ReadFile(dir / "out"), "first second");

  ASSERT_EQ(platform::OpenForReading(dir / "out", file), 0);
  char buffer[64];
  std::size_t got = 0;
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "first second");
  EXPECT_EQ(platform::Read(file, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(platform::Close(file), 0);
  EXPECT_FALSE(platform::IsTerminal(file));
}

TEST(Directory, NamesFactsAndAccess) {
  ScratchDir dir;
  WriteFile(dir / "b.txt", "bb");
  WriteFile(dir / "sub/inner", "i");
  WriteFile(dir / ".hidden", "h");
  std::string listed;
  ASSERT_EQ(platform::ListNames(dir.path().string(), listed), 0);
  std::vector<std::string> names;
  for (std::size_t at = 0, end; (end = listed.find('\0', at)) != std::string::npos; at = end + 1)
    names.push_back(listed.substr(at, end - at));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "b.txt", "sub"}));
  EXPECT_EQ(platform::ListNames(dir / "missing", listed), platform::kFileNotFound);
  EXPECT_EQ(platform::ListNames(dir / "b.txt", listed), platform::kFileNotFound);

  platform::EntryFacts facts;
  ASSERT_TRUE(platform::Describe(dir / "b.txt", facts));
  EXPECT_EQ(facts.kind, platform::EntryFacts::kFile);
  EXPECT_EQ(facts.size, 2u);
  EXPECT_FALSE(facts.hidden);
  ASSERT_TRUE(platform::Describe(dir / "sub", facts));
  EXPECT_EQ(facts.kind, platform::EntryFacts::kDirectory);
  ASSERT_TRUE(platform::Describe(dir / ".hidden", facts));
  EXPECT_TRUE(facts.hidden);
  EXPECT_FALSE(platform::Describe(dir / "missing", facts));

  EXPECT_TRUE(platform::Exists(dir / "b.txt"));
  EXPECT_FALSE(platform::Exists(dir / "missing"));
  EXPECT_TRUE(platform::CanReadAndWrite(dir / "b.txt"));
  EXPECT_FALSE(platform::CanReadAndWrite(dir / "sub"));
  EXPECT_FALSE(platform::CanReadAndWrite(dir / "missing"));
  EXPECT_EQ(platform::JoinPath(platform::PathBase(0, false), "x"), "./x");
}

#ifdef _WIN32
TEST(Windows, DevicesAreNoFiles) {
  // Every directory holds the devices: they exist for the probe, and are never made or read.
  ScratchDir dir;
  platform::File file;
  EXPECT_TRUE(platform::CanReadAndWrite(dir / "NUL"));
  EXPECT_TRUE(platform::CanReadAndWrite(dir / "com1.txt"));
  bool name_fault = false;
  EXPECT_EQ(platform::CreateExclusive(dir / "CON", file, name_fault), platform::kAccessDenied);
  EXPECT_TRUE(name_fault);
  EXPECT_EQ(platform::OpenForReading("NUL", file), platform::kAccessDenied);
  EXPECT_EQ(platform::JoinPath(platform::PathBase('C', false), "x"), "C:x");
  EXPECT_EQ(platform::JoinPath(platform::PathBase('C', true), "x"), "C:/x");
}
#else
TEST(Posix, WhatIsNoRegularFile) {
  // A FIFO or a device in a file's place is refused at once, and faults keep their numbers.
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
  platform::File file;
  for (const std::string& path : {dir / "fifo", dir / "zero"}) {
    EXPECT_EQ(platform::OpenForReading(path, file), platform::kAccessDenied) << path;
    EXPECT_FALSE(file.is_open());
  }
  ASSERT_EQ(symlink("missing", (dir / "dangling").c_str()), 0);
  EXPECT_TRUE(platform::Exists(dir / "dangling"));
  platform::EntryFacts facts;
  EXPECT_FALSE(platform::Describe(dir / "dangling", facts));
  bool name_fault = false;
  EXPECT_EQ(platform::CreateExclusive(dir / "dangling", file, name_fault), platform::kAccessDenied);
  EXPECT_TRUE(name_fault);
  EXPECT_FALSE(platform::Exists(dir / "missing"));
  platform::File directory{::open("/", O_RDONLY)};
  char buffer[16];
  std::size_t got = 0;
  EXPECT_EQ(platform::Read(directory, buffer, sizeof buffer, got), platform::kAccessDenied);
  EXPECT_EQ(platform::Close(directory), 0);
  platform::File full{::open("/dev/full", O_WRONLY)};
  ASSERT_TRUE(full.is_open());
  EXPECT_EQ(platform::WriteAll(full, "x"), platform::kDiskFull);
  platform::FileIdentity identity;
  EXPECT_FALSE(platform::IdentifyFile(full, identity));
  EXPECT_EQ(platform::Close(full), 0);
}

// How many descriptors can still be opened, each then closed.
std::size_t FreeDescriptors() {
  std::vector<int> taken;
  // Descriptors are held until an open fails, so each success counts a different free number.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
    taken.push_back(fd);
  for (int fd : taken)
    ::close(fd);
  return taken.size();
}

// Under a limit of `limit` descriptors, soft and hard, ReserveHandles grants what is free
// beside what it keeps back, those open already counted; the process ends with 0 if so.
[[noreturn]] void ReserveUnder(rlim_t limit, std::size_t wanted, std::size_t kept_back) {
  struct rlimit both = {limit, limit};
  if (setrlimit(RLIMIT_NOFILE, &both) != 0) _exit(2);
  // Counted after the limit is set, since the limit decides how many numbers are left.
  const std::size_t free = FreeDescriptors();
  const std::size_t granted = platform::ReserveHandles(wanted, kept_back);
  // With 20 free and 8 kept back, 1000 wanted gives 12 and 5 wanted gives 5. The comparison keeps
  // the unsigned subtraction from wrapping when fewer are free than kept back.
  const std::size_t expected = std::min(wanted, free > kept_back ? free - kept_back : 0);
  // The second count shows that ReserveHandles left none of its own descriptors open.
  if (granted == expected && FreeDescriptors() == free) _exit(0);
  std::fprintf(stderr, "granted %zu of %zu free, expected %zu\n", granted, free, expected);
  _exit(1);
}

TEST(PosixDeathTest, HandlesHeldCountThoseOpenAlready) {
  if (kThreadSanitizer) GTEST_SKIP() << "the sanitizer cannot follow a fork of a threaded process";
  // Descriptors the process holds already, as a shell hands them on, leave fewer to hold.
  std::vector<int> inherited;
  // Opened before the child processes start, so that each of them holds these 40 too.
  for (int i = 0; i < 40; ++i)
    inherited.push_back(::open("/dev/null", O_RDONLY));
  const struct {
    rlim_t limit;
    std::size_t wanted, kept_back;
  } cases[] = {{64, 1000, 8}, {64, 5, 8}, {128, 1000, 20}, {52, 1000, 16}, {8, 1000, 2}};
  // Under the limit of 52 at most 12 numbers remain beside the 40, fewer than the 16 kept back, so
  // nothing may be granted; under 8 none is free at all.
  for (const auto& c : cases)
    EXPECT_EXIT(ReserveUnder(c.limit, c.wanted, c.kept_back), testing::ExitedWithCode(0), "")
        << "limit " << c.limit << ", " << c.wanted << " wanted, " << c.kept_back << " kept back";
  for (int fd : inherited)
    ::close(fd);
  // Where the soft limit is below the hard one, it is raised to hold what is wanted.
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max > 4096) {
    // This call runs in the test process itself, so a soft limit it raises stays raised.
    EXPECT_EQ(platform::ReserveHandles(1000, 8), 1000u);
  }
}

// With every descriptor taken, a directory cannot be listed, which is no missing directory;
// the process ends with 0 if so.
[[noreturn]] void ListWithoutHandles(const std::string& directory) {
  struct rlimit both = {64, 64};
  if (setrlimit(RLIMIT_NOFILE, &both) != 0) _exit(2);
  // The descriptors are kept on purpose: the loop ends when none is left, and ListNames then fails
  // to open the directory for want of a handle.
  while (::open("/dev/null", O_RDONLY) >= 0) {
  }
  std::string listed;
  _exit(platform::ListNames(directory, listed) == platform::kTooManyOpenFiles ? 0 : 1);
}

TEST(PosixDeathTest, ListingShortOfHandlesIsNoMissingDirectory) {
  if (kThreadSanitizer) GTEST_SKIP() << "the sanitizer cannot follow a fork of a threaded process";
  ScratchDir dir;
  WriteFile(dir / "a", "a");
  EXPECT_EXIT(ListWithoutHandles(dir.path().string()), testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
