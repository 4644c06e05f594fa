#include "reader/member.h"

#include "text/text_helpers.h"

namespace {

constexpr std::string_view kWarning = "shar:  WARNING!  ";

// A name that starts with a period would make a hidden file: the period becomes "_", with a
// warning that shows the name before the change.
void ReplaceLeadingPeriod(BoundedText<79>& candidate) {
  if (candidate.empty() || candidate[0] != '.') return;
  WriteMessage(Join({kWarning, "Replacing period in filename: ", Bracketed(candidate.view()).view(),
                     kLineEnd})
                   .view());
  candidate = Join<79>({"_", candidate.view().substr(1)});
}

}  // namespace

void ExtractMember(Reader& reader) {
  Member member(reader);
  member.ParseLeadChars();
  member.ParseDelimiter();
  member.ParseMemberName();
  if (reader.at_end) return;
  member.write = true;
  WriteMessage(Join({"  Member: ", member.name.view(), kLineEnd}).view());
  // These two errors cost only the member: its body is still read past.
  if (member.FileExists()) {
    reader.ReportArchiveError(Join({"File Exists: ", Bracketed(member.name.view()).view()}).view());
    reader.at_end = false;
    member.write = false;
  }
  if (member.write) {
    platform::File file;
    if (CreateMember(reader.directory, member.name.view(), file) != 0) {
      reader.ReportArchiveError(
          Join({"Create error: ", Bracketed(member.name.view()).view()}).view());
      reader.at_end = false;
      member.write = false;
    } else {
      reader.member_output.Attach(file);
    }
  }
  member.CopyMemberBody();
  if (member.write) reader.CloseMemberOutput();
}

void Member::ParseLeadChars() {
  lead_chars.clear();
  std::string_view line = reader.line.view();
  if (NextToken(line, 1, ' ') != "sed") return;
  int pattern = FindText("s/^", line);
  if (pattern == 0) return;
  int start = pattern + 3;
  int end = FindText("//", line);
  if (end > start) lead_chars.assign(line.substr(start - 1, end - start));
  if (lead_chars.empty()) reader.ReportArchiveError("s/ Leading char error");
}

void Member::ParseDelimiter() {
  delimiter.clear();
  std::string_view line = reader.line.view();
  if (int here = FindText("<<", line); here != 0) {
    // The word is never cut: a cut word would never meet its closing line.
    std::string_view word = NextWord(line, here + 2, ' ');
    if (!word.empty() && (word[0] == '\'' || word[0] == '\\'))
      delimiter.assign(NextWord(word, 2, word[0] == '\'' ? '\'' : ' '));
  }
  if (delimiter.empty()) reader.ReportArchiveError("No SHAR_EOF");
}

void Member::ParseMemberName() {
  name.clear();
  std::string_view line = reader.line.view();
  int redirection = FindChar('>', line);
  if (redirection < 3) {
    reader.ReportArchiveError("Format Error");
    return;
  }
  name.assign(NextToken(line, redirection + 1, ' ').view());
  StripChar('\'', name);
  StripChar('"', name);
  if (!name.empty()) {
    name = UpperText(name);
    BoundedText<79> candidate = name;
    ReplaceLeadingPeriod(candidate);
    // "/" separates directories here as "\" does, so no name leaves the current directory.
    PathParts parts = SplitPath(candidate.view());
    if (!parts.directory.empty()) {
      WriteMessage(Join({kWarning, "Ignoring Output name path: ",
                         Bracketed(parts.directory.view()).view(), kLineEnd})
                       .view());
    }
    candidate = Join<79>({parts.name.view(), parts.extension.view()});
    // The name without its directory may start with a period again: no hidden file either.
    ReplaceLeadingPeriod(candidate);
    if (candidate.view() != name.view()) {
      WriteMessage(Join({kWarning, "Output name amended from ", Bracketed(name.view()).view(),
                         " to ", Bracketed(candidate.view()).view(), kLineEnd})
                       .view());
      name = candidate;
    }
  }
  if (name.empty()) reader.ReportArchiveError("Missing filename");
}

bool Member::FileExists() { return ProbeMember(reader.directory, name.view()); }

void Member::CopyMemberBody() {
  bool cut_told = false;
  for (;;) {
    if (CopyOrdinaryLines()) return;
    // The line rules take the next line, whatever it is.
    reader.ReadArchiveLine();
    if (reader.at_end) {
      if (write) Warn("Archive ends inside member: ");
      return;
    }
    LineText& line = reader.line;
    if (line.view() == delimiter.view()) return;
    if (!lead_chars.empty()) {
      if (line.view().substr(0, lead_chars.size()) != lead_chars.view()) {
        reader.ReportArchiveError(
            Join({"Missing LeadChars: ", Bracketed(line.view()).view()}).view());
        return;
      }
      line.erase(0, lead_chars.size());
    }
    if (!write) continue;
    if (reader.line_facts.cut && !cut_told) {
      Warn("Line cut to 255 characters: ");
      cut_told = true;
    }
    WriteRun(line.view());
    WriteRun(reader.line_facts.ending == LineEnding::kFeed ? "\n" : kLineEnd);
  }
}

// A line is ordinary when it stands whole in the input buffer, holds at most 255 characters,
// ends with a line feed (after a carriage return or not) and carries the prefix: it is then
// written as it stands, its prefix left out, which is what the line rules make of it.
bool Member::CopyOrdinaryLines() {
  if (reader.at_end) return false;
  InputText& input = reader.input;
  std::string_view bytes;
  // At a line start, reading on is the end-of-file test of the line rules.
  StrictIO(reader.out, input.Peek(bytes), Site::kArchiveEndOfFile);
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  const std::size_t lead = lead_chars.size();
  std::size_t i = 0;
  std::size_t run = 0;    // the bytes from here to `i` go to the member as they stand
  std::size_t taken = 0;  // where the lines looked at end
  bool done = false;
  while (i < n) {
    const std::size_t limit = std::min(n - i, LineText::kMax + 1);
    const std::size_t k = FindLineBreak(p + i, limit);
    if (k == limit) break;
    std::size_t next = i + k + 1;
    if (p[i + k] == '\r') {
      if (next == n || p[next] != '\n') break;
      ++next;
    }
    std::string_view text(p + i, k);
    if (text == delimiter.view()) {
      ++reader.line_number;
      reader.line.assign(text);
      taken = next;
      done = true;
      break;
    }
    if (lead != 0) {
      if (text.substr(0, lead) != lead_chars.view()) break;
      WriteRun({p + run, i - run});
      run = i + lead;
    }
    ++reader.line_number;
    i = taken = next;
  }
  WriteRun({p + run, i - run});
  input.Skip(taken);
  return done;
}

void Member::WriteRun(std::string_view bytes) {
  if (write && !bytes.empty())
    StrictIO(reader.out, reader.member_output.WriteText(bytes), Site::kMemberWrite);
}

void Member::Warn(std::string_view what) {
  WriteMessage(Join({kWarning, what, Bracketed(name.view()).view(),
                     " Line: ", NumberText(reader.line_number).view(), kLineEnd})
                   .view());
}
