// Extract mode through the built program: hand-written archives in the styles found in the
// wild, every message in order, the files made, and the rules that keep an archive from
// touching anything but new files in the current directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "streams/streams.h"
#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

// The regular files of `dir` and their contents, by name, leaving out the archives.
Files ListFiles(const std::filesystem::path& dir) {
  // Leaves a directory in a form that compares directly with an expected Files value, so a test
  // can state everything a run made or kept. Subdirectories and links are left out, so a test that
  // cares about those has to look for them separately.
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // is_regular_file follows a link to its target, so the link test is needed as well: LINK.TXT
    // pointing at an existing target.txt would otherwise be listed with the target's bytes.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    // The size test keeps the subtraction from wrapping on short names. Only the upper-case ending
    // is dropped: an archive called one.shr would be listed, which is why tests that compare
    // listings name theirs T.SHR or ALL.SHR, or keep it in another directory.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".SHR") continue;
    files.emplace_back(name, ReadFile(entry.path()));
  }
  // A directory iterator gives no fixed order. Sorting is by bytes, upper case before lower, and
  // the expected lists have to be written in that order: NEXT comes before exists.txt.
  std::sort(files.begin(), files.end());
  return files;
}

// The start of stderr when T.SHR is the one archive of the run. The tests ask for it as "t", and
// the messages show the name as it stands on disk.
const std::string kProcessing = "shar: target files: T.SHR\r\nshar: processing T.SHR\r\n";

// One archive with everything its run should show and leave behind. A failed check prints the
// name, so it should tell the case apart from its neighbours.
struct Case {
  std::string name;
  std::vector<std::string> archive;  // lines of T.SHR
  std::string messages;              // what follows the processing message
  // In ListFiles order. T.SHR itself is not listed, and a file from `before` that should survive
  // has to be repeated here.
  Files files;                       // what the run leaves in the directory
  Files before = {};                 // what the directory holds before
};

// Gives each case a directory of its own, so that no file made by one case can be found as an
// existing file by the next. The checks are EXPECTs: a failing case does not keep the later ones
// from running.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const auto& [name, bytes] : c.before)
      WriteFile(dir / name, bytes);
    // Crlf joins the lines into one text with CR LF endings, so the expected member contents carry
    // \r\n too.
    WriteFile(dir / "T.SHR", Crlf(c.archive));
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
    // Zero even for the cases whose archive is refused or breaks off: such errors are told on
    // stderr and do not change the exit status. Stdout stays empty, since in these cases the echo
    // text and the messages both go to stderr.
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(run.err, kProcessing + c.messages) << c.name;
    EXPECT_EQ(ListFiles(dir.path()), c.files) << c.name;
  }
}

// Interpretation begins at the first line that starts with # or :, so the mail header brings no
// "Unknown sh cmd" message, and the rm line after exit brings none either. In the sed case
// XSHAR_EOF is a body line that loses its X and is written as SHAR_EOF; the bare SHAR_EOF after it
// ends the body. For CUT, the line told is the last one of the archive, 6, and the two body lines
// read before it stay in the file.
TEST(Extract, ArchiveStyles) {
  RunCases({
      {"this program's own form, after a mail header",
       {"From: someone", "Subject: files", "", "#!/bin/sh", "# a comment", ": another",
        "echo extracting", "cat << \\SHAR_EOF > FILE1.TXT", "hello", "", "world", "SHAR_EOF",
        "exit 0", "rm -rf nothing-after-exit"},
       "extracting\r\n  Member: FILE1.TXT\r\n",
       {{"FILE1.TXT", "hello\r\n\r\nworld\r\n"}}},
      {"sed with a lead prefix, quoted names and guards",
       {"#!/bin/sh", "echo shar: extracting \"'name.c'\"", "if test -f 'name.c'", "then",
        "\techo shar: will not over-write existing file \"'name.c'\"", "else",
        "sed 's/^X//' << 'SHAR_EOF' > 'name.c'", "Xint main() {", "X  return 0;", "X}", "XSHAR_EOF",
        "SHAR_EOF", "fi", "exit 0"},
       "shar: extracting \"'name.c'\"\r\n  Member: NAME.C\r\n",
       {{"NAME.C", "int main() {\r\n  return 0;\r\n}\r\nSHAR_EOF\r\n"}}},
      {"a longer prefix, no blank after <<, a delimiter of another name",
       {"#", "sed 's/^--//' <<'END' >notes", "--one", "-- two", "END"},
       "  Member: NOTES\r\n",
       {{"NOTES", "one\r\n two\r\n"}}},
      {"sed without a prefix pattern strips nothing",
       {"#", "sed 's/a/b/' << \\E > plain", "Xkept", "E"},
       "  Member: PLAIN\r\n",
       {{"PLAIN", "Xkept\r\n"}}},
      {"an empty body makes an empty file; an archive that ends inside a body is told",
       {"#", "cat << \\E > EMPTY", "E", "cat << \\E > CUT", "line one", "line two"},
       "  Member: EMPTY\r\n  Member: CUT\r\n"
       "shar:  WARNING!  Archive ends inside member: [CUT] Line: 6\r\n",
       {{"CUT", "line one\r\nline two\r\n"}, {"EMPTY", ""}}},
      {"only the bare delimiter line ends a body",
       {"#", "cat << \\E > A", "E ", " E", "E"},
       "  Member: A\r\n",
       {{"A", "E \r\n E\r\n"}}},
      {"no line starts with # or :, so nothing is interpreted",
       {"cat << \\E > A", "x", "E"},
       "",
       {}},
  });
}

// Command words are case-sensitive and end at a blank, not at a tab, so "IF" and "echo<TAB>TAB"
// are unknown. Fragments such as "f", "hen" and "xit" pass because they occur within keywords. The
// echo cut counts from the start of the raw line, indentation included: "  echo indented" loses "
// ech" and shows "o indented". Conditions are not evaluated: of the echoes a to g, the ones after
// a "then" (b, d, f) are dropped and a, c, e, g are shown.
TEST(Extract, Commands) {
  RunCases({
      {"unknown commands are shown and skipped",
       {"#", "rm -f x", "IF true", "echo\tTAB", "exit"},
       "Unknown sh cmd: [rm -f x]\r\nUnknown sh cmd: [IF true]\r\nUnknown sh cmd: [echo\tTAB]\r\n",
       {}},
      {"words inside the keyword text and blank lines pass silently",
       {"#", "f", "   ", "hen x", "test -f x", "export X=1", "xit"},
       "",
       {}},
      {"echo shows the line after its first five characters",
       {"#", "echo $HOME \"q\" `x`", "  echo indented", "echo", "echo ", "echo  two blanks"},
       "$HOME \"q\" `x`\r\no indented\r\n\r\n\r\n two blanks\r\n",
       {}},
      {"then suppresses echo until the next if, else or fi",
       {"#", "echo a", "then", "echo b", "else", "echo c", "then more", "echo d", "if x", "echo e",
        "then", "echo f", "fi", "echo g"},
       "a\r\nc\r\ne\r\ng\r\n",
       {}},
  });
}

// A faulty member line ends the archive: "echo never" is not shown, and the EOF line after a
// refused delimiter is not reported as an unknown command. Where several errors apply, they come
// in a fixed order: prefix, delimiter, format. In the case of the 20-character cut, the opening
// quote, the 17 letters a to q, the period and one t fill the 20, so the closing quote and "xt"
// are lost before the name is shortened to ABCDEFGH.T. With >> the target word is the second >, so
// that becomes the file's name.
TEST(Extract, MemberLines) {
  RunCases({
      {"no << and no >: two errors on one line",
       {"#", "cat", "echo never"},
       "shar: No SHAR_EOF Line: 2\r\nshar: Format Error Line: 2\r\n",
       {}},
      {"an unquoted delimiter",
       {"#", "cat << EOF > X", "x", "EOF"},
       "shar: No SHAR_EOF Line: 2\r\n",
       {}},
      {"a double-quoted delimiter",
       {"#", "cat << \"EOF\" > X", "x", "EOF"},
       "shar: No SHAR_EOF Line: 2\r\n",
       {}},
      {"an empty lead prefix",
       {"#", "sed 's/^//' << 'E' > X", "x", "E"},
       "shar: s/ Leading char error Line: 2\r\n",
       {}},
      {"all three errors",
       {"#", "sed 's/^//'"},
       "shar: s/ Leading char error Line: 2\r\nshar: No SHAR_EOF Line: 2\r\n"
       "shar: Format Error Line: 2\r\n",
       {}},
      {"an empty name",
       {"#", "cat << \\E > ''", "x", "E"},
       "shar: Missing filename Line: 2\r\n",
       {}},
      {"a directory and nothing else",
       {"#", "cat << \\E > sub/", "x", "E"},
       "shar:  WARNING!  Ignoring Output name path: [SUB/]\r\n"
       "shar:  WARNING!  Output name amended from [SUB/] to []\r\n"
       "shar: Missing filename Line: 2\r\n",
       {}},
      {"a leading period",
       {"#", "cat << \\E > .profile", "x", "E"},
       "shar:  WARNING!  Replacing period in filename: [.PROFILE]\r\n"
       "shar:  WARNING!  Output name amended from [.PROFILE] to [_PROFILE]\r\n"
       "  Member: _PROFILE\r\n",
       {{"_PROFILE", "x\r\n"}}},
      {"a long name is cut to DOS size",
       {"#", "cat << \\E > longfilename.text", "x", "E"},
       "shar:  WARNING!  Output name amended from [LONGFILENAME.TEXT] to [LONGFILE.TEX]\r\n"
       "  Member: LONGFILE.TEX\r\n",
       {{"LONGFILE.TEX", "x\r\n"}}},
      {"the target word is cut to 20 before its quotes go",
       {"#", "cat << \\E > 'abcdefghijklmnopq.txt'", "x", "E"},
       "shar:  WARNING!  Output name amended from [ABCDEFGHIJKLMNOPQ.T] to [ABCDEFGH.T]\r\n"
       "  Member: ABCDEFGH.T\r\n",
       {{"ABCDEFGH.T", "x\r\n"}}},
      {"the first > counts (a name Windows cannot hold)",
       {"#", "cat << \\E >> X", "x", "E"},
       kWindowsProgram ? "  Member: >\r\nshar: Create error: [>] Line: 2\r\n" : "  Member: >\r\n",
       kWindowsProgram ? Files{} : Files{{">", "x\r\n"}}},
  });
}

// Both bodies put 253 letters before the bytes that matter, so that the limit falls two bytes
// further on.
TEST(Extract, CutLinesKeepWholeCharacters) {
  // A body line longer than 255 characters keeps no part of a UTF-8 character the cut would
  // split; bytes that form no character are cut at 255.
  const std::string a253(253, 'a');
  // In the first case the three-byte character takes bytes 254 to 256. A cut at 255 would keep two
  // of them, so the whole character goes and 253 letters remain. In the second case the three
  // bytes are separate, so two of them stay and the line is 255 long. "end" is a literal of its
  // own because its e would otherwise be read as another digit of the hex escape before it.
  RunCases({
      {"a character of three bytes",
       {"#", "cat << \\E > A", a253 + "\xE2\x82\xAC" + "end", "E"},
       "  Member: A\r\nshar:  WARNING!  Line cut to 255 characters: [A] Line: 3\r\n",
       {{"A", a253 + "\r\n"}}},
      {"Latin-1 bytes",
       {"#", "cat << \\E > A", a253 + "\xE9\xE9\xE9", "E"},
       "  Member: A\r\nshar:  WARNING!  Line cut to 255 characters: [A] Line: 3\r\n",
       {{"A", a253 + "\xE9\xE9\r\n"}}},
  });
}

TEST(Extract, BodyErrors) {
  RunCases({
      {"a body line without the prefix ends the archive",
       {"#", "sed 's/^X//' << 'E' > A", "Xkept", "lost", "Xnot read", "E", "cat << \\E > B", "b",
        "E"},
       "  Member: A\r\nshar: Missing LeadChars: [lost] Line: 4\r\n",
       {{"A", "kept\r\n"}}},
      {"a prefix longer than the line",
       {"#", "sed 's/^XX//' << 'E' > A", "X", "E"},
       "  Member: A\r\nshar: Missing LeadChars: [X] Line: 3\r\n",
       {{"A", ""}}},
      {"a member that is not written still has its prefixes checked",
       {"#", "sed 's/^X//' << 'E' > A", "Xa", "b", "E", "cat << \\E > B", "b", "E"},
       "  Member: A\r\nshar: File Exists: [A] Line: 2\r\nshar: Missing LeadChars: [b] Line: 4\r\n",
       {{"A", "old\n"}},
       {{"A", "old\n"}}},
  });
}

// Only the five characters kept are compared and stripped: with ABCDEFG cut to ABCDE, the line
// "ABCDEFGline" becomes "FGline". The warning belongs to the member line, so it precedes the
// Member message and is not repeated for the body lines.
TEST(Extract, LeadPrefixes) {
  RunCases({
      {"five characters are kept whole",
       {"#", "sed 's/^ABCDE//' << 'E' > A", "ABCDEline", "E"},
       "  Member: A\r\n",
       {{"A", "line\r\n"}}},
      {"a longer prefix is cut to five, and told once",
       {"#", "sed 's/^ABCDEFG//' << 'E' > A", "ABCDEFGline", "ABCDEFGmore", "E"},
       "shar:  WARNING!  Lead prefix cut to 5 characters: [ABCDEFG]\r\n  Member: A\r\n",
       {{"A", "FGline\r\nFGmore\r\n"}}},
      {"told for each member",
       {"#", "sed 's/^ABCDEF//' << 'E' > A", "ABCDEFa", "E", "sed 's/^ABCDEF//' << 'E' > B",
        "ABCDEFb", "E"},
       "shar:  WARNING!  Lead prefix cut to 5 characters: [ABCDEF]\r\n  Member: A\r\n"
       "shar:  WARNING!  Lead prefix cut to 5 characters: [ABCDEF]\r\n  Member: B\r\n",
       {{"A", "Fa\r\n"}, {"B", "Fb\r\n"}}},
  });
}

// The upper-casing seen here takes 32 from a byte, also above z: 0xE9 becomes 0xC9, and 0x8A
// becomes 0x6A, the letter j. That is why a member called w, 0x8A, ".txt" meets the file Wj.TXT.
TEST(Extract, ExistingNamesFoundAsOnDisk) {
  SKIP_ON_WINDOWS("names that differ only in case cannot stand side by side there");
  // What stands in the directory, the member's name in the archive, and what becomes of it:
  // a file found under the exact name first, then under the smallest name that upper-cases
  // to it, is refused; a directory found so cannot be created.
  struct Case {
    // Hides the Case used by RunCases. These runs need directories set up beforehand and check
    // just the start of the error, neither of which that struct can express.
    std::string name;
    std::vector<std::pair<std::string, bool>> present;  // name, and whether a directory
    std::string member;
    std::string error;
  };
  const Case cases[] = {
      {"the exact name", {{"NOTES.TXT", false}}, "notes.txt", "File Exists"},
      {"another case", {{"notes.txt", false}}, "NOTES.TXT", "File Exists"},
      {"the exact name wins",
       {{"NOTES.TXT", true}, {"notes.txt", false}},
       "notes.txt",
       "Create error"},
      {"the exact name, a file, wins",
       {{"NOTES.TXT", false}, {"notes.txt", true}},
       "notes.txt",
       "File Exists"},
      {"a byte above z as it stands", {{"CAF\xC9.TXT", false}}, "caf\xE9.txt", "File Exists"},
      {"a byte above z that upper-cases to a letter",
       {{"Wj.TXT", false}},
       "w\x8A.txt",
       "File Exists"},
      {"a byte above z in another case", {{"caf\xE9.txt", false}}, "CAF\xE9.TXT", "File Exists"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    for (const auto& [name, directory] : c.present) {
      if (directory)
        std::filesystem::create_directory(dir / name);
      else
        WriteFile(dir / name, "old\r\n");
    }
    // Quoted, so that the name reaches the program as one word whatever bytes it holds.
    WriteFile(dir / "T.SHR", Crlf({"#", "cat << \\E > '" + c.member + "'", "new", "E"}));
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.name;
    // The first "shar: " opens the target files message and the second the processing message, so
    // the third is the error about the member. The "  Member:" line between them does not contain
    // that text.
    std::size_t at = run.err.find("shar: ");
    at = run.err.find("shar: ", at + 1);
    at = run.err.find("shar: ", at + 1);
    // An ASSERT, because substr would throw on npos.
    ASSERT_NE(at, std::string::npos) << c.name << ": " << run.err;
    // The 6 is the length of "shar: ". The name and line number after the error text are not
    // compared.
    EXPECT_EQ(run.err.substr(at, 6 + c.error.size()), "shar: " + c.error) << c.name;
    for (const auto& [name, directory] : c.present) {
      if (!directory) {
        EXPECT_EQ(ReadFile(dir / name), "old\r\n") << c.name;
      }
    }
  }
  // Of other cases, the smallest name counts: here always a directory, beside a file that
  // upper-cases to the same name, whichever of them was made first and whichever order the
  // directory lists them in.
  ScratchDir dir;
  // One archive takes all the words, so a single run meets many pairs in one directory listing.
  // The "#" has to come first, or nothing in the archive would be interpreted.
  std::vector<std::string> archive = {"#"};
  std::string expected;
  // Flips after each word, so that half of the pairs have the directory made first and the other
  // half the file.
  bool directory_first = true;
  for (const std::string word :
       {"notes", "data", "info", "list", "memo", "plan", "alpha", "beta", "gamma", "delta", "echo",
        "golf", "hotel", "india", "kilo", "lima"}) {
    std::string upper = word;
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string dos = upper + ".TXT";
    // For "notes" this gives Notes.txt, beside the file notes.txt and the member NOTES.TXT.
    // Neither entry has the exact name, and N sorts before n, so the directory is the smallest
    // match and the result is a create error. Had the file been chosen, the message would be "File
    // Exists".
    const std::string directory = std::string(1, upper[0]) + word.substr(1) + ".txt";
    if (directory_first) std::filesystem::create_directory(dir / directory);
    WriteFile(dir / (word + ".txt"), "old\r\n");
    if (!directory_first) std::filesystem::create_directory(dir / directory);
    directory_first = !directory_first;
    // The words have at most five letters, so the names fit DOS size and bring no warning about an
    // amended name.
    archive.insert(archive.end(), {"cat << \\E > " + word + ".txt", "new", "E"});
    expected += "  Member: " + dos + "\r\nshar: Create error: [" + dos +
                "] Line: " + std::to_string(archive.size() - 2) + "\r\n";
  }
  WriteFile(dir / "T.SHR", Crlf(archive));
  RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
  EXPECT_EQ(run.err, kProcessing + expected);
}

TEST(Extract, MembersMadeCountAsWhatStands) {
  SKIP_ON_WINDOWS("names that differ only in case cannot stand side by side there");
  // A member this run made is found as a file that stood there is: under its exact name, and
  // as the smallest name that upper-cases to a later member's name. The upper-casing makes
  // 0x81 an "a" and 0xE9 a 0xC9, which upper-cases again to 0xA9.
  const struct {
    std::string first, second;  // the members' names in the archive
    std::string made, refused;  // as they are made and shown
  } cases[] = {
      {"x.txt", "X.TXT", "X.TXT", "X.TXT"},
      {"\xE9.txt", "\xE9.TXT", "\xC9.TXT", "\xC9.TXT"},
      {"\x81.txt", "a.txt", "a.TXT", "A.TXT"},
      {"\xE9.txt", "\xC9.txt", "\xC9.TXT", "\xA9.TXT"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "T.SHR", Crlf({"#", "cat << \\E > '" + c.first + "'", "one", "E",
                                   "cat << \\E > '" + c.second + "'", "two", "E"}));
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.refused;
    EXPECT_EQ(run.err, kProcessing + "  Member: " + c.made + "\r\n  Member: " + c.refused +
                           "\r\nshar: File Exists: [" + c.refused + "] Line: 5\r\n")
        << c.refused;
    // The first member keeps its own contents; the refused one must not have written "two" over
    // it.
    EXPECT_EQ(ReadFile(dir / c.made), "one\r\n") << c.refused;
    // Counts every entry but the archive, of whatever kind, so that a second file made under
    // another case would show.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      files += entry.path().filename() != "T.SHR";
    EXPECT_EQ(files, 1u) << c.refused;
  }
}

TEST(Extract, LineNumbersDoNotWrap) {
  std::vector<std::string> lines(39999, "# comment");
  lines.push_back("cat");
  RunCases({{"line 40000",
             lines,
             "shar: No SHAR_EOF Line: 40000\r\nshar: Format Error Line: 40000\r\n",
             {}}});
}

// The file stands in lower case and the member comes in upper case, so the match has to ignore
// case for the file to be found. The refusal covers one member only: NEXT is still made.
TEST(Extract, ExistingFilesAreNeverTouched) {
  ScratchDir dir;
  WriteFile(dir / "exists.txt", "old\r\n");
  WriteFile(dir / "T.SHR",
            Crlf({"#", "cat << \\E > EXISTS.TXT", "new", "E", "cat << \\E > NEXT", "next", "E"}));
  RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kProcessing +
                         "  Member: EXISTS.TXT\r\nshar: File Exists: [EXISTS.TXT] Line: 2\r\n"
                         "  Member: NEXT\r\n");
  EXPECT_EQ(ListFiles(dir.path()), (Files{{"NEXT", "next\r\n"}, {"exists.txt", "old\r\n"}}));
}

// A file that may only be read is reported as a create error, not as "File Exists", and like the
// other refusal it lets the archive go on to B.
TEST(Extract, ReadOnlyFileInAnotherCase) {
  ScratchDir dir;
  // The program runs here as an ordinary user, who needs to be able to create B in a directory
  // made by whoever runs the tests. That user is needed because root is not held back by the
  // file's permission bits.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  WriteFile(dir / "notes.txt", "old\r\n");
  // Set after the file is written, since the write itself needs the permission.
  std::filesystem::permissions(dir / "notes.txt", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
  WriteFile(dir / "T.SHR",
            Crlf({"#", "cat << \\E > NOTES.TXT", "new", "E", "cat << \\E > B", "b", "E"}));
  RunResult run = RunShar({"-u", "t"}, {.directory = dir.path(), .unprivileged = true});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kProcessing +
                         "  Member: NOTES.TXT\r\nshar: Create error: [NOTES.TXT] Line: 2\r\n"
                         "  Member: B\r\n");
  EXPECT_EQ(ListFiles(dir.path()), (Files{{"B", "b\r\n"}, {"notes.txt", "old\r\n"}}));
}

TEST(Extract, NothingOutsideTheCurrentDirectory) {
  // The directory `outside` stands for the rest of the disk: the links point into it, and it must
  // look the same afterwards.
  ScratchDir outside, dir;
  WriteFile(outside / "target.txt", "outside\r\n");
  // The checks at the end mean something only if the file was not there beforehand.
  ASSERT_FALSE(std::filesystem::exists("/abs.txt"));
  // One link leads to a file that exists and the other to a name that does not. The first is
  // refused as an existing file. Following the second would create made-through-link in `outside`,
  // so that one has to be a create error.
  std::filesystem::create_symlink(outside / "target.txt", dir / "LINK.TXT");
  std::filesystem::create_symlink(outside / "made-through-link", dir / "dangle.txt");
  WriteFile(dir / "T.SHR", Crlf({
                               "#",
                               "cat << \\E > /abs.txt",
                               "abs",
                               "E",
                               "cat << \\E > ../up.txt",
                               "up",
                               "E",
                               "cat << \\E > sub\\inner.txt",
                               "inner",
                               "E",
                               "cat << \\E > link.txt",
                               "through link",
                               "E",
                               "cat << \\E > DANGLE.TXT",
                               "through dangling link",
                               "E",
                           }));
  RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, kProcessing +
                         "shar:  WARNING!  Ignoring Output name path: [/]\r\n"
                         "shar:  WARNING!  Output name amended from [/ABS.TXT] to [ABS.TXT]\r\n"
                         "  Member: ABS.TXT\r\n"
                         "shar:  WARNING!  Replacing period in filename: [../UP.TXT]\r\n"
                         "shar:  WARNING!  Ignoring Output name path: [_./]\r\n"
                         "shar:  WARNING!  Output name amended from [../UP.TXT] to [UP.TXT]\r\n"
                         "  Member: UP.TXT\r\n"
                         "shar:  WARNING!  Ignoring Output name path: [SUB\\]\r\n"
                         "shar:  WARNING!  Output name amended from [SUB\\INNER.TXT] to "
                         "[INNER.TXT]\r\n  Member: INNER.TXT\r\n"
                         "  Member: LINK.TXT\r\nshar: File Exists: [LINK.TXT] Line: 11\r\n"
                         "  Member: DANGLE.TXT\r\nshar: Create error: [DANGLE.TXT] Line: 14\r\n");
  // The links do not appear here because ListFiles passes over them.
  EXPECT_EQ(ListFiles(dir.path()),
            (Files{{"ABS.TXT", "abs\r\n"}, {"INNER.TXT", "inner\r\n"}, {"UP.TXT", "up\r\n"}}));
  EXPECT_EQ(ListFiles(outside.path()), (Files{{"target.txt", "outside\r\n"}}));
  // Both spellings are looked for, since names are upper-cased before the file is made and the
  // disk may tell the cases apart.
  EXPECT_FALSE(std::filesystem::exists("/abs.txt"));
  EXPECT_FALSE(std::filesystem::exists("/ABS.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "UP.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "up.txt"));
}

// The archives stand in both cases and with different endings, to show which names a bare "-u"
// picks up and how a given name is completed.
TEST(Extract, ArchiveNames) {
  ScratchDir dir;
  WriteFile(dir / "one.shr", Crlf({"#", "echo one", "cat"}));
  WriteFile(dir / "TWO.SHR", Crlf({"#", "echo two"}));
  WriteFile(dir / "empty.shr", "");
  WriteFile(dir / "pack.v2", Crlf({"#", "echo v2"}));
  // "-u" alone takes every non-empty *.SHR; an error in one archive ends only that one.
  RunResult all = RunShar({"-u"}, {.directory = dir.path()});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err,
            "shar: target files: TWO.SHR, one.shr\r\n"
            "shar: processing TWO.SHR\r\ntwo\r\n"
            "shar: processing one.shr\r\none\r\n"
            "shar: No SHAR_EOF Line: 3\r\nshar: Format Error Line: 3\r\n");
  // ".SHR" is added only where a name has no period.
  RunResult named = RunShar({"-U", "pack.v2", "one", "missing"}, {.directory = dir.path()});
  EXPECT_EQ(named.err,
            "shar: target files: pack.v2, one.shr\r\n"
            "shar: processing pack.v2\r\nv2\r\n"
            "shar: processing one.shr\r\none\r\n"
            "shar: No SHAR_EOF Line: 3\r\nshar: Format Error Line: 3\r\n");
}

TEST(Extract, ArchiveThatCannotBeOpened) {
  SKIP_ON_WINDOWS("needs an ordinary user, and a Wine prefix serves only the user who made it");
  ScratchDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  WriteFile(dir / "secret.shr", Crlf({"#", "echo hi"}));
  // With no permission bits at all the open fails for an ordinary user, though not for root, hence
  // the unprivileged run. The name is still found and listed, because that takes access to the
  // directory only.
  std::filesystem::permissions(dir / "secret.shr", std::filesystem::perms::none);
  RunResult run = RunShar({"-u", "secret"}, {.directory = dir.path(), .unprivileged = true});
  // The exit status is the number of the runtime error, and the error line goes to stdout as well
  // as stderr.
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.out, "Runtime error 005 at 01E7:003D.\r\n");
  EXPECT_EQ(run.err,
            "shar: target files: secret.shr\r\nshar: processing secret.shr\r\n"
            "Runtime error 005 at 01E7:003D.\r\n");
}

TEST(Extract, NamesWithControlCharactersAreRefused) {
  using namespace std::string_literals;
  // A name that would be made holding a control character, as the name is finally given, is
  // refused without a look for it, as one holding a NUL; the archive goes on. DEL upper-cases
  // to "_", and byte 159 to DEL.
  const struct {
    std::string word;  // the target word in the archive
    std::string name;  // the name as the member message shows it
  } refused[] = {
      {"A\0B"s, "A\0B"s}, {"a\x1b[31m", "A\x1b[31M"}, {"x\x01y", "X\x01Y"}, {"n\x9f", "N\x7f"}};
  for (const auto& c : refused) {
    ScratchDir dir;
    WriteFile(dir / "T.SHR",
              Crlf({"#", "cat << \\E > " + c.word, "x", "E", "cat << \\E > NEXT", "next", "E"}));
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.err, kProcessing + "  Member: " + c.name + "\r\nshar: Create error: [" + c.name +
                           "] Line: 2\r\n  Member: NEXT\r\n")
        << c.name;
    // NEXT shows that the refusal ended one member and not the archive.
    EXPECT_EQ(ListFiles(dir.path()), (Files{{"NEXT", "next\r\n"}})) << c.name;
  }
  ScratchDir dir;
  // The reverse case: the name holds DEL in the archive but not once upper-cased, since 0x7F less
  // 32 is 0x5F, the underscore. It is therefore made, which shows that the check looks at the
  // final name.
  WriteFile(dir / "T.SHR", Crlf({"#", "cat << \\E > a\x7f", "x", "E"}));
  RunResult run = RunShar({"-u", "t"}, {.directory = dir.path()});
  EXPECT_EQ(run.err, kProcessing + "  Member: A_\r\n");
  EXPECT_EQ(ListFiles(dir.path()), (Files{{"A_", "x\r\n"}}));
}

TEST(Extract, DirectoryThatCannotBeListedMakesNoTwin) {
  SKIP_ON_WINDOWS("needs an ordinary user, and a Wine prefix serves only the user who made it");
  // A directory this user may write to and pass through but not read: whether NOTES.TXT
  // stands there in another case cannot be told, so nothing is made and the run ends.
  ScratchDir top;
  std::filesystem::permissions(top.path(), std::filesystem::perms::all);
  // The archive stays in `top`, outside the directory that will be closed to reading, and is
  // reached as ../notes.shr.
  const std::string dir = top / "cw";
  WriteFile(dir + "/notes.txt", "keep\r\n");
  WriteFile(top / "notes.shr",
            Crlf({"#!/bin/sh", "cat << \\SHAR_EOF > NOTES.TXT", "new", "SHAR_EOF", "exit 0"}));
  // Only root can give files to another user. Anyone else running the tests already owns them.
  if (RunningAsRoot()) {
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown((dir + "/notes.txt").c_str(), 65534, 65534), 0);
  }
  // Write and search for everyone, read for no one: a file can be opened or made by name, but the
  // names cannot be listed.
  ASSERT_EQ(chmod(dir.c_str(), 0333), 0);
  RunResult run = RunShar({"-u", "../notes.shr"}, {.directory = dir, .unprivileged = true});
  // Put back before the results are checked, because ListFiles has to read the directory.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.out, "Runtime error 005 at 01E7:01F0.\r\n");
  EXPECT_EQ(run.err,
            "shar: target files: notes.shr\r\nshar: processing ../notes.shr\r\n"
            "  Member: NOTES.TXT\r\n" +
                run.out);
  // No NOTES.TXT was made beside notes.txt, and the old contents are still there.
  EXPECT_EQ(ListFiles(dir), (Files{{"notes.txt", "keep\r\n"}}));
}

TEST(Extract, MemberCutShortByAFullDiskIsFatal) {
  SKIP_ON_WINDOWS("the file-size limit is the host's, which Wine turns into its own errors");
  // The limit falls inside the first buffer of the member (so only the flush at its close
  // meets it), or inside a later buffer (a body write meets it). The member, which the run
  // did not finish, is removed before the report, so that no cut file looks whole.
  struct Case {
    long limit;
    std::string location;
  } const cases[] = {{1000, "01E7:02B1"}, {100000, "01E7:0243"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<std::string> lines = {"#", "cat << \\E > BIG"};
    std::string body;
    // Enough for a whole buffer and another 100000 bytes, so the larger limit is met while body
    // lines are still to come.
    while (body.size() < kStreamBuffer + 100000) {
      lines.push_back(std::string(78, 'b'));
      body += lines.back() + "\r\n";
    }
    lines.push_back("E");
    std::string archive = Crlf(lines);
    // A body line is 78 letters and CR LF, 80 bytes, so this keeps 60 whole lines, 4800 bytes:
    // more than the limit of 1000. The body already has its line endings and is added outside
    // Crlf.
    if (c.limit == 1000)
      archive = Crlf({"#", "cat << \\E > BIG"}) + body.substr(0, 80 * 60) + Crlf({"E"});
    // Written by the test and not by the program, so the limit given to the run does not apply to
    // it, though it may be larger.
    WriteFile(dir / "T.SHR", archive);
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path(), .file_size_limit = c.limit});
    EXPECT_EQ(run.status, 101) << c.limit;
    EXPECT_EQ(run.out, "Runtime error 101 at " + c.location + ".\r\n") << c.limit;
    // The removal is told before the runtime error, which is the last line and the same text as on
    // stdout.
    EXPECT_EQ(run.err, kProcessing + "  Member: BIG\r\n" +
                           "shar:  WARNING!  Unfinished member removed: [BIG]\r\n" + run.out)
        << c.limit;
    EXPECT_FALSE(std::filesystem::exists(dir / "BIG")) << c.limit;
  }
}

TEST(Extract, UnfinishedMemberIsRemovedWhenTheRunIsEnded) {
  SKIP_ON_WINDOWS(
      "the signal comes through LD_PRELOAD, which Wine's own file calls do not go "
      "through");
  // A member closed before the signal stays whole; the one being written, which this run
  // made, is removed and told as the last line, and the signal ends the run.
  std::string body;
  // Three buffers' worth, so that there is a second write to BIG, with more of the body still to
  // come when the signal arrives.
  while (body.size() < 3 * kStreamBuffer)
    body += std::string(78, 'b') + "\r\n";
  const std::string archive =
      Crlf({"#", "cat << \\E > A", "a", "E", "cat << \\E > BIG"}) + body + Crlf({"E"});
  const std::string messages = kProcessing + "  Member: A\r\n  Member: BIG\r\n";
  // 128 plus the signal number is how a shell reports a program ended by a signal.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchDir dir;
    WriteFile(dir / "T.SHR", archive);
    RunResult run = RunShar(
        {"-u", "t"},
        {.directory = dir.path(), .at_write_of = "BIG", .at_write = 2, .at_write_signal = signal});
    EXPECT_EQ(run.status, 128 + signal) << signal;
    EXPECT_EQ(run.err, messages + "shar:  WARNING!  Unfinished member removed: [BIG]\r\n")
        << signal;
    EXPECT_EQ(ListFiles(dir.path()), (Files{{"A", "a\r\n"}})) << signal;
  }
  // A signal the program was started with ignored stays ignored.
  {
    // The same signal at the same write as above, but started as ignored: the run goes on to the
    // end, BIG is complete and no warning appears.
    ScratchDir dir;
    WriteFile(dir / "T.SHR", archive);
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path(),
                                          .ignored_signal = SIGINT,
                                          .at_write_of = "BIG",
                                          .at_write = 2,
                                          .at_write_signal = SIGINT});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, messages);
    EXPECT_EQ(ListFiles(dir.path()), (Files{{"A", "a\r\n"}, {"BIG", body}}));
  }
  // A file put in the member's place is no member of this run: it is kept, and so told.
  {
    // At the second write BIG is renamed and a new file takes its name, and then the signal comes.
    // Removing by name alone would delete the new file, so the program has to tell that BIG is no
    // longer the file it made.
    ScratchDir dir;
    WriteFile(dir / "T.SHR", archive);
    RunResult run = RunShar({"-u", "t"}, {.directory = dir.path(),
                                          .at_write_of = "BIG",
                                          .at_write = 2,
                                          .at_write_run = "mv BIG MOVED; echo x > BIG",
                                          .at_write_signal = SIGTERM});
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(run.err, messages + "shar:  WARNING!  Unfinished member kept: [BIG]\r\n");
    // The shell's echo wrote this, hence the bare line feed. The renamed member is left where it
    // was moved.
    EXPECT_EQ(ReadFile(dir / "BIG"), "x\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "MOVED"));
  }
}

// Packs with the program and unpacks with the same program, so the two halves have to agree on
// delimiter, prefix and line endings.
TEST(RoundTrip, EveryFileBackUnderItsDosName) {
  ScratchDir source, target;
  // The 255 letters are the longest line that extraction leaves uncut. evil.c has lines that look
  // like delimiters, SHAR_EOF and SHAR_EOF_1, which must not end its body early. makefile has no
  // period and must still be matched by *.*.
  const Files originals = {
      {"notes.txt", "first\r\n\r\n" + std::string(255, 'n') + "\r\nlast\r\n"},
      {"makefile", "all:\r\n\techo $(CC) 'quoted' \"double\"\r\n"},
      {"longfilename.text", "long\r\n"},
      {"a.b.c", "dots\r\n"},
      {"evil.c", "SHAR_EOF\r\nX\r\nSHAR_EOF_1\r\n"},
  };
  for (const auto& [name, bytes] : originals)
    WriteFile(source / name, bytes);
  RunResult made = RunShar({"*.*"}, {.directory = source.path()});
  // An ASSERT, since without an archive there is nothing to unpack. The archive is what the
  // program wrote to stdout.
  ASSERT_EQ(made.status, 0);
  WriteFile(target / "ALL.SHR", made.out);
  RunResult unpacked = RunShar({"-u", "all"}, {.directory = target.path()});
  EXPECT_EQ(unpacked.status, 0);
  // Names come back in upper case and longfilename.text cut to DOS size, while a.b.c keeps both
  // periods. The contents are compared byte for byte, and the list is in sorted order, not that of
  // `originals`.
  EXPECT_EQ(ListFiles(target.path()), (Files{{"A.B.C", "dots\r\n"},
                                             {"EVIL.C", "SHAR_EOF\r\nX\r\nSHAR_EOF_1\r\n"},
                                             {"LONGFILE.TEX", "long\r\n"},
                                             {"MAKEFILE", originals[1].second},
                                             {"NOTES.TXT", originals[0].second}}));
}

}  // namespace
