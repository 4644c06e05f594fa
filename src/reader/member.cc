#include "reader/member.h"

#include "text/text_helpers.h"

namespace {

constexpr std::string_view kWarning = "shar:  WARNING!  ";

}  // namespace

void Reader::ExtractMember() {
  Member member(*this);
  member.ParseLeadChars();
  member.ParseDelimiter();
  member.ParseMemberName();
  if (at_end) return;
  member.write = true;
  WriteMessage(Join({"  Member: ", member.name.view(), kLineEnd}).view());
  // These two errors cost only the member: its body is still read past.
  if (member.FileExists()) {
    ReportArchiveError(Join({"File Exists: ", Bracketed(member.name.view()).view()}).view());
    at_end = false;
    member.write = false;
  }
  if (member.write) {
    platform::File file;
    if (platform::CreateExclusive(directory, member.name.view(), file) != 0) {
      ReportArchiveError(Join({"Create error: ", Bracketed(member.name.view()).view()}).view());
      at_end = false;
      member.write = false;
    } else {
      member_output.Attach(file);
    }
  }
  member.CopyMemberBody();
  if (member.write) CloseMemberOutput();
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
    delimiter = NextToken(line, here + 2, ' ');
    if (!delimiter.empty()) {
      if (delimiter[0] == '\'')
        delimiter = NextToken(delimiter.view(), 2, '\'');
      else if (delimiter[0] == '\\')
        delimiter = NextToken(delimiter.view(), 2, ' ');
      else
        delimiter.clear();
    }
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
    if (candidate[0] == '.') {
      WriteMessage(Join({kWarning, "Replacing period in filename: ",
                         Bracketed(candidate.view()).view(), kLineEnd})
                       .view());
      candidate = Join<79>({"_", candidate.view().substr(1)});
    }
    // "/" separates directories here as "\" does, so no name leaves the current directory.
    PathParts parts = SplitPath(candidate.view());
    if (!parts.directory.empty()) {
      WriteMessage(Join({kWarning, "Ignoring Output name path: ",
                         Bracketed(parts.directory.view()).view(), kLineEnd})
                       .view());
    }
    candidate = Join<79>({parts.name.view(), parts.extension.view()});
    if (candidate.view() != name.view()) {
      WriteMessage(Join({kWarning, "Output name amended from ", Bracketed(name.view()).view(),
                         " to ", Bracketed(candidate.view()).view(), kLineEnd})
                       .view());
      name = candidate;
    }
  }
  if (name.empty()) reader.ReportArchiveError("Missing filename");
}

bool Member::FileExists() {
  platform::File file;
  if (platform::ProbeOpen(reader.directory, name.view(), file) != 0) return false;
  StrictIO(reader.out, platform::Close(file), Site::kProbeClose);
  return true;
}

void Member::CopyMemberBody() {
  for (;;) {
    reader.ReadArchiveLine();
    if (reader.at_end) return;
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
    if (write)
      StrictIO(reader.out, reader.member_output.WriteLine(line.view()), Site::kMemberWrite);
  }
}
