#include "reader/working_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/scratch.h"

namespace {

// Sets the current directory's time apart from any the program saw: the clock may not have
// ticked since.
void MoveDirectoryTime() {
#ifdef _WIN32
  HANDLE directory = CreateFileA(".", FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FILETIME time = {12345, 12345};
  ASSERT_TRUE(SetFileTime(directory, nullptr, nullptr, &time));
  CloseHandle(directory);
#else
  struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ".", times, 0), 0);
#endif
}

TEST(WorkingDirectory, MemberFilesAreNewAndFoundWithoutCase) {
  ScratchDir dir;
  InDirectory in(dir.path());
  WriteFile("notes.txt", "keep");
  WorkingDirectory cwd;
  platform::File file;
  auto exists = [&](std::string_view name) {
    bool found = false;
    EXPECT_EQ(ProbeMember(cwd, name, found), 0) << name;
    return found;
  };
  // What is there in any case is the name's fault, never the machine's.
  auto create = [&](std::string_view name) {
    const MemberCreation made = CreateMember(cwd, name, file);
    EXPECT_EQ(made.lookup, 0) << name;
    EXPECT_EQ(made.name_fault, made.create != 0) << name;
    return made.create;
  };

  EXPECT_TRUE(exists("NOTES.TXT"));
  EXPECT_EQ(create("NOTES.TXT"), platform::kAccessDenied);
  EXPECT_EQ(ReadFile("notes.txt"), "keep");

  EXPECT_FALSE(exists("NEW.TXT"));
  ASSERT_EQ(create("NEW.TXT"), 0);
  EXPECT_EQ(platform::Close(file), 0);
  // A member made is found again, though its name is only marked.
  EXPECT_TRUE(exists("NEW.TXT"));
  EXPECT_EQ(create("NEW.TXT"), platform::kAccessDenied);

  // A name made behind the program's back after it read the directory is still seen.
  WriteFile("later.txt", "x");
  MoveDirectoryTime();
  EXPECT_TRUE(exists("LATER.TXT"));
  EXPECT_EQ(create("LATER.TXT"), platform::kAccessDenied);

#ifndef _WIN32
  // Links are never written through, dangling or not.
  ASSERT_EQ(symlink("/nonexistent/target", "DANGLING"), 0);
  ASSERT_EQ(symlink("notes.txt", "LINK"), 0);
  EXPECT_EQ(create("DANGLING"), platform::kAccessDenied);
  EXPECT_EQ(create("LINK"), platform::kAccessDenied);
#endif
  // A NUL byte names no file.
  EXPECT_FALSE(exists(std::string_view("NOTES.TXT\0X", 11)));
  EXPECT_NE(create(std::string_view("N\0X", 3)), 0);
  EXPECT_FALSE(std::filesystem::exists("N"));
  EXPECT_EQ(ReadFile("notes.txt"), "keep");
}

TEST(NameMarks, EveryNameMarkedIsFoundAsTheTableGrows) {
  // Names made in any case are found under their folded forms; of names never added, nearly
  // none is taken for one.
  NameMarks marks;
  for (int i = 0; i < 5000; ++i) {
    marks.Add(Numbered(i % 2 ? "m" : "M", i, ".txt"));
    ASSERT_TRUE(marks.MayHold(Numbered("M", i, ".TXT"))) << i;
  }
  for (int i = 0; i < 5000; ++i)
    ASSERT_TRUE(marks.MayHold(Numbered("M", i, ".TXT"))) << i;
  int taken = 0;
  for (int i = 5000; i < 105000; ++i)
    taken += marks.MayHold(Numbered("M", i, ".TXT"));
  EXPECT_LT(taken, 10);
  marks.Clear();
  EXPECT_FALSE(marks.MayHold("M1.TXT"));
}

TEST(FoldedNames, EveryNameFoundUnderItsFoldedFormAsTheTableGrows) {
  // Names in lower case, as a Linux directory holds them, beside names already folded: the
  // table grows several times on the way, and each is found as extract mode looks it up.
  FoldedNames names;
  std::vector<std::string> added;
  for (int i = 0; i < 300; ++i) {
    std::string name = Numbered("f", i, i % 3 == 0 ? ".TXT" : ".txt");
    names.Add(name);
    added.push_back(name);
    for (const std::string& earlier : added) {
      std::string folded = earlier;
      std::transform(folded.begin(), folded.end(), folded.begin(),
                     [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
      ASSERT_EQ(names.Find(folded), earlier) << added.size() << " names";
    }
  }
  EXPECT_EQ(names.Find("G1.TXT"), "");
  // Of two names of one folded form the smallest stands, whichever came first.
  names.Add("F1.TXT");
  EXPECT_EQ(names.Find("F1.TXT"), "F1.TXT");
  names.Add("f1.TXT");
  EXPECT_EQ(names.Find("F1.TXT"), "F1.TXT");
}

}  // namespace
