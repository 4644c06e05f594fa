// The manual against the program: its version is the project's, it renders without a word
// from groff or mandoc, and every text the program writes as a message, as the sources have
// it, stands in its DIAGNOSTICS section.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness.h"
#include "tests/scratch.h"

namespace {

// Collapses every run of blanks and line ends into one blank.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

// The text of the C++ string literal that starts at `source[at]` (a '"'); `at` moves past it.
std::string Literal(const std::string& source, std::size_t& at) {
  std::string text;
  for (++at; at < source.size() && source[at] != '"'; ++at) {
    if (source[at] == '\\' && at + 1 < source.size()) {
      char escaped = source[++at];
      text += escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    } else {
      text += source[at];
    }
  }
  ++at;
  return text;
}

// The string literals inside the parentheses that open at `source[at]`.
std::vector<std::string> LiteralsWithin(const std::string& source, std::size_t at) {
  std::vector<std::string> literals;
  int depth = 0;
  while (at < source.size()) {
    char c = source[at];
    if (c == '"') {
      literals.push_back(Literal(source, at));
      continue;
    }
    if (c == '\'') {  // a character literal, '"' or '(' say
      at += source[at + 1] == '\\' ? 4 : 3;
      continue;
    }
    if (c == '(' || c == '{') ++depth;
    if ((c == ')' || c == '}') && --depth == 0) break;
    ++at;
  }
  return literals;
}

// Every text that a message of the program is made of: the literals in the calls that write
// messages or report archive errors, in the body of the fatal report, and the warning prefix;
// each with its runs of blanks made one, unless `exact`.
std::set<std::string> MessageTexts(bool exact = false) {
  std::set<std::string> texts;
  const std::string calls[] = {"WriteMessage(",   "WriteMessageLine(",   "ShowMessageLine(",
                               "ReportError(",    "ReportArchiveError(", "Warn(",
                               "void FatalError("};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SHAR_SOURCE_DIR "/src")) {
    std::string path = entry.path().string();
    const bool code = entry.path().extension() == ".cc" || entry.path().extension() == ".h";
    if (!code || path.find("_test.cc") != std::string::npos) continue;
    std::string source = ReadFile(path);
    for (const std::string& call : calls) {
      for (std::size_t at = source.find(call); at != std::string::npos;
           at = source.find(call, at + 1)) {
        std::size_t open = at + call.size() - 1;
        // The fatal report is built in the body of FatalError, not in its calls.
        if (call == "void FatalError(") open = source.find('{', source.find(')', open));
        // A format ("%03d") makes no text of its own.
        for (const std::string& literal : LiteralsWithin(source, open))
          if (literal.find('%') == std::string::npos)
            texts.insert(exact ? literal : Collapsed(literal));
      }
    }
    for (std::size_t at = source.find("kWarning = \""); at != std::string::npos;
         at = source.find("kWarning = \"", at + 1)) {
      std::size_t quote = source.find('"', at);
      const std::string literal = Literal(source, quote);
      texts.insert(exact ? literal : Collapsed(literal));
    }
  }
  texts.erase("");
  return texts;
}

// The manual rendered as plain text, on lines long enough that nothing is broken or
// hyphenated.
std::string Rendered() {
  RunResult run =
      RunCommand({"groff", "-man", "-Tascii", "-P-cbou", "-rLL=2000n", "-rHY=0", SHAR_MANUAL}, {});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

TEST(Manual, CarriesTheProjectVersion) {
  // The version that project() in CMakeLists.txt gives, read from there.
  const std::string lists = ReadFile(SHAR_SOURCE_DIR "/CMakeLists.txt");
  const std::size_t at = lists.find(" VERSION ", lists.find("project(shar"));
  ASSERT_NE(at, std::string::npos);
  const std::string version = lists.substr(at + 9, lists.find_first_of(" )\n", at + 9) - at - 9);
  std::string manual = ReadFile(SHAR_MANUAL);
  std::string first = manual.substr(0, manual.find('\n'));
  EXPECT_EQ(first.substr(0, 11), ".TH SHAR 1 ");
  EXPECT_NE(first.find("\"shar " + version + "\""), std::string::npos)
      << first << " vs " << version;
}

TEST(Manual, RendersWithoutAWord) {
  RunResult groff = RunCommand({"groff", "-man", "-Tutf8", "-ww", "-z", SHAR_MANUAL}, {});
  EXPECT_EQ(groff.status, 0);
  EXPECT_EQ(groff.out + groff.err, "");
  REQUIRE_TOOL("mandoc");
  RunResult mandoc = RunCommand({"mandoc", "-Tlint", SHAR_MANUAL}, {});
  EXPECT_EQ(mandoc.out + mandoc.err, "");
}

TEST(Manual, SectionsInTheirOrder) {
  std::string manual = ReadFile(SHAR_MANUAL);
  const std::vector<std::string> sections = {
      "NAME",  "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
      "FILES", "EXAMPLES", "DIAGNOSTICS", "CAVEATS", "SEE ALSO"};
  std::vector<std::string> found;
  for (std::size_t at = manual.find("\n.SH "); at != std::string::npos;
       at = manual.find("\n.SH ", at + 1)) {
    std::size_t end = manual.find('\n', at + 1);
    found.push_back(manual.substr(at + 5, end - at - 5));
  }
  EXPECT_EQ(found, sections);
}

TEST(Manual, DiagnosticsHoldEveryMessage) {
  std::string rendered = Rendered();
  std::size_t from = rendered.find("\nDIAGNOSTICS\n");
  std::size_t to = rendered.find("\nCAVEATS\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::string diagnostics = Collapsed(rendered.substr(from, to - from));
  std::set<std::string> texts = MessageTexts();
  // The search finds what the program writes: a few it must have found.
  for (const char* text : {"shar: adding", "Read error:", "Member:", "Missing LeadChars:",
                           "Runtime error", "shar: WARNING!", "Archive ends inside member:"})
    EXPECT_EQ(texts.count(text), 1u) << text;
  for (const std::string& text : texts) {
    EXPECT_NE(diagnostics.find(text), std::string::npos) << "not in DIAGNOSTICS: [" << text << "]";
  }
}

TEST(Manual, DiagnosticsListEveryPlaceOfTheFatalReport) {
  // Each site of the fatal report, as its one list in the sources gives it, with what it is;
  // and no place the list does not hold.
  const std::string source = ReadFile(SHAR_SOURCE_DIR "/src/streams/sites.h");
  std::vector<std::string> sites;
  for (std::size_t at = source.find("  SITE(k"); at != std::string::npos;
       at = source.find("  SITE(k", at + 1)) {
    const std::size_t area = source.find("0x", at), operation = source.find("0x", area + 2);
    std::size_t quote = source.find('"', operation);
    sites.push_back(source.substr(area + 2, 4) + ":" + source.substr(operation + 2, 4) + " " +
                    Literal(source, quote));
  }
  ASSERT_GE(sites.size(), 20u);
  const std::string rendered = Rendered();
  const std::size_t from = rendered.find("\nDIAGNOSTICS\n");
  const std::string diagnostics =
      Collapsed(rendered.substr(from, rendered.find("\nCAVEATS\n") - from));
  for (const std::string& site : sites)
    EXPECT_NE(diagnostics.find(site), std::string::npos) << "not in DIAGNOSTICS: [" << site << "]";
  const std::size_t table = diagnostics.find("names the operation:");
  const std::string places = diagnostics.substr(table, diagnostics.find(" Packing ") - table);
  std::size_t listed = 0;
  for (std::size_t at = 0; (at = places.find(" 0", at)) != std::string::npos; ++at)
    listed += at + 10 <= places.size() && places[at + 5] == ':' &&
              places.substr(at + 1, 4).find_first_not_of("0123456789ABCDEF") == std::string::npos;
  EXPECT_EQ(listed, sites.size());
}

// Each place where `rendered` shows `text` with any run of blanks in it as one or more blanks:
// what it shows there.
std::vector<std::string> ShownAs(const std::string& rendered, const std::string& text) {
  std::vector<std::string> words;
  std::istringstream split(text);
  for (std::string word; split >> word;)
    words.push_back(word);
  std::vector<std::string> shown;
  for (std::size_t at = rendered.find(words[0]); at != std::string::npos;
       at = rendered.find(words[0], at + 1)) {
    std::size_t end = at + words[0].size();
    bool whole = true;
    for (std::size_t i = 1; i < words.size() && whole; ++i) {
      const std::size_t blanks = rendered.find_first_not_of(' ', end);
      whole = blanks != end && blanks != std::string::npos &&
              rendered.compare(blanks, words[i].size(), words[i]) == 0;
      end = blanks + words[i].size();
    }
    if (whole) shown.push_back(rendered.substr(at, end - at));
  }
  return shown;
}

TEST(Manual, MessagesAsTheProgramWritesThem) {
  // Wherever the page shows a text of a message that holds two blanks in a row, it shows them,
  // as the program writes them ("shar:  WARNING!  "), and not one.
  const std::string rendered = Rendered();
  std::size_t checked = 0;
  for (std::string text : MessageTexts(true)) {
    text = text.substr(text.find_first_not_of(' '));
    text = text.substr(0, text.find_last_not_of(" \r\n") + 1);
    if (text.find("  ") == std::string::npos) continue;
    for (const std::string& shown : ShownAs(rendered, text)) {
      EXPECT_EQ(shown, text) << "the page shows [" << shown << "]";
      ++checked;
    }
  }
  EXPECT_GE(checked, 10u);
}

TEST(Manual, ExamplesAsTheProgramWritesThem) {
  // The first example, run: what it shows after each command is what the program writes.
  const std::string rendered = Rendered();
  const std::size_t from = rendered.find("\nEXAMPLES\n");
  const std::string examples = rendered.substr(from, rendered.find("\nDIAGNOSTICS\n") - from);
  // The lines the page shows after the command line that holds `command`, up to the next,
  // without the indent of the example.
  auto shown = [&](const std::string& command) {
    const std::size_t at = examples.find(command);
    EXPECT_NE(at, std::string::npos) << command;
    const std::size_t line = examples.rfind('\n', at) + 1;
    const std::size_t indent = examples.find('$', line) - line;
    std::string lines;
    std::istringstream after(examples.substr(examples.find('\n', at) + 1));
    for (std::string text; std::getline(after, text);) {
      if (text.size() <= indent || text[indent] == '$') break;
      lines += text.substr(indent) + "\n";
    }
    return lines;
  };
  ScratchDir top;
  WriteFile(top / "work/notes.txt", "Notes for Monday\n\nThe meeting moved to ten.\n");
  WriteFile(top / "work/todo.txt", "Buy milk\nCall the office\n");
  WriteFile(top / "work/makefile", "all:\n\tcc -o hello hello.c\n");
  std::filesystem::create_directory(top / "copy");
  const RunResult pack = RunShar({"notes.txt", "todo.txt", "makefile"},
                                 {.directory = top / "work", .stdout_path = top / "work/pack.shr"});
  EXPECT_EQ(StripCarriageReturns(pack.err), shown("$ shar notes.txt todo.txt makefile"));
  const RunResult unpack = RunShar({"-u", "../work/pack.shr"}, {.directory = top / "copy"});
  EXPECT_EQ(StripCarriageReturns(unpack.err), shown("shar -u ../work/pack.shr"));
}

}  // namespace
