#include "filelist/file_list.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <fstream>
#include <string>

#include "tests/sanitizer.h"
#include "tests/scratch.h"

namespace {

TEST(BuildFileList, ListsInArgumentOrderAndLeavesOutEmptyFiles) {
  ScratchDir dir;
  WriteFile(dir / "b.txt", "b");
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "empty.txt", "");
  ArgTable args;
  args.count = 2;
  args.entries[0].assign(dir / "B.TXT");
  args.entries[1].assign(dir / "*.TXT");
  FileList list;
  OutputStream out;
  BuildFileList(args, list, out);
  std::vector<std::string> names;
  for (const FileEntry& entry : list.entries)
    names.push_back(std::string(EntryName(list, entry)));
  EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "a.txt", "b.txt"}));
}

#ifndef _WIN32
// Memory that runs out while the list is built ends the run with error 203. (Windows has no
// limit on the address space to set.)
TEST(BuildFileListDeathTest, OutOfMemory) {
  if (kAddressSanitizer || kThreadSanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory needs no address limit";
  ScratchDir dir;
  for (int i = 0; i < 20000; ++i)
    WriteFile(dir / ("file" + std::to_string(i)), "x");
  ArgTable args;
  args.count = 1;
  args.entries[0].assign(dir / "*");
  auto build = [&] {
    // Leave the process little more address space than it uses already.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (1 << 20);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    FileList list;
    OutputStream out;
    out.Attach(platform::StandardOutput());
    BuildFileList(args, list, out);
  };
  EXPECT_EXIT(build(), testing::ExitedWithCode(203), "");
}

#endif

}  // namespace
