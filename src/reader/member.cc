#include "reader/member.h"

#include "filelist/dos_names.h"
#include "streams/fatal_report.h"
#include "text/text_helpers.h"

namespace {

// A name that starts with a period would make a hidden file: the period becomes "_", with a
// warning that shows the name before the change.
void ReplaceLeadingPeriod(NameText& candidate) {
  if (candidate.empty() || candidate[0] != '.') return;
  Warn("Replacing period in filename: ", candidate.view());
  candidate = Join<kLongestName>({"_", candidate.view().substr(1)});
}

// The two lines that tell what became of the member file `name` if the run ends before it is
// finished, as the standard error handle is given them.
struct UnfinishedLines {
  ShownMessage removed, kept;
  explicit UnfinishedLines(std::string_view name) {
    ShowMessageLine(Join({kWarning, "Unfinished member removed: ", Bracketed(name).view()}).view(),
                    removed);
    ShowMessageLine(Join({kWarning, "Unfinished member kept: ", Bracketed(name).view()}).view(),
                    kept);
  }
};

}  // namespace

void ExtractMember(Reader& reader) {
  Member member(reader);
  member.ParseLeadChars();
  member.ParseDelimiter();
  member.ParseMemberName();
  if (reader.at_end) return;
  member.write = true;
  WriteMessageLine(Join({"  Member: ", member.name.view()}).view());
  // These two errors cost only the member: its body is still read past. A name with a
  // control character is no DOS name, and is not looked for.
  const bool control = HoldsControl(member.name.view());
  if (!control && member.FileExists()) {
    reader.ReportError(Join({"File Exists: ", Bracketed(member.name.view()).view()}).view());
    member.write = false;
  }
  if (member.write) member.Create(control);
  switch (member.CopyMemberBody()) {
    case BodyEnd::kDelimiter:
      break;
    case BodyEnd::kArchiveEnd:
      reader.at_end = true;
      break;
    case BodyEnd::kMissingLeadChars:
      reader.ReportArchiveError(
          Join({"Missing LeadChars: ", Bracketed(reader.line.view()).view()}).view());
      break;
  }
  if (member.write) reader.CloseMemberOutput();
}

void Member::ParseLeadChars() {
  lead_chars.clear();
  std::string_view line = reader.line.view();
  if (NextToken(line, 1, ' ') != "sed") return;
  constexpr std::string_view kPatternStart = "s/^";
  int pattern = FindText(kPatternStart, line);
  if (pattern == 0) return;
  int start = pattern + static_cast<int>(kPatternStart.size());
  int end = FindText("//", line);
  if (end > start) {
    std::string_view prefix = line.substr(start - 1, end - start);
    lead_chars.assign(prefix);
    // A shell strips the whole prefix; only its first five characters can be kept here.
    if (prefix.size() > lead_chars.kMax) {
      Warn(
          Join({"Lead prefix cut to ", NumberText(lead_chars.kMax).view(), " characters: "}).view(),
          prefix);
    }
  }
  if (lead_chars.empty()) reader.ReportArchiveError("s/ Leading char error");
}

void Member::ParseDelimiter() {
  delimiter.clear();
  std::string_view line = reader.line.view();
  constexpr std::string_view kHereDocument = "<<";
  if (int here = FindText(kHereDocument, line); here != 0) {
    // The word is never cut: a cut word would never meet its closing line.
    std::string_view word = NextWord(line, here + static_cast<int>(kHereDocument.size()), ' ');
    if (!word.empty() && (word[0] == '\'' || word[0] == '\\'))
      delimiter.assign(NextWord(word, 2, word[0] == '\'' ? '\'' : ' '));
  }
  if (delimiter.empty()) reader.ReportArchiveError("No SHAR_EOF");
}

void Member::ParseMemberName() {
  name.clear();
  std::string_view line = reader.line.view();
  // The ">" must stand at position 3 or later; 0 is none at all.
  constexpr int kFirstRedirection = 3;
  int redirection = FindChar('>', line);
  if (redirection < kFirstRedirection) {
    reader.ReportArchiveError("Format Error");
    return;
  }
  name.assign(NextToken(line, redirection + 1, ' ').view());
  StripChar('\'', name);
  StripChar('"', name);
  if (!name.empty()) {
    name = UpperText(name);
    NameText candidate = name;
    ReplaceLeadingPeriod(candidate);
    // "/" separates directories here as "\" does, so no name leaves the current directory.
    PathParts parts = SplitPath(candidate.view());
    if (!parts.directory.empty()) Warn("Ignoring Output name path: ", parts.directory.view());
    candidate = Join<kLongestName>({parts.name.view(), parts.extension.view()});
    // The name without its directory may start with a period again: no hidden file either.
    ReplaceLeadingPeriod(candidate);
    if (candidate.view() != name.view()) {
      WriteMessageLine(Join({kWarning, "Output name amended from ", Bracketed(name.view()).view(),
                             " to ", Bracketed(candidate.view()).view()})
                           .view());
      name = candidate;
    }
  }
  if (name.empty()) reader.ReportArchiveError("Missing filename");
}

void Member::Create(bool control) {
  platform::File file;
  MemberCreation made;
  if (!control) {
    const UnfinishedLines lines(name.view());
    platform::HeldSignals held;
    made = CreateMember(reader.directory, name.view(), file);
    if (made.lookup == 0 && made.create == 0)
      platform::MarkUnfinished(file, made.host_path, lines.removed.view(), lines.kept.view());
  }
  StrictIO(reader.out, made.lookup, Site::kMemberLookup);
  // What the machine refuses ends the run; what the name meets costs the member.
  if (!control && !made.name_fault) StrictIO(reader.out, made.create, Site::kMemberCreate);
  if (control || made.create != 0) {
    reader.ReportError(Join({"Create error: ", Bracketed(name.view()).view()}).view());
    write = false;
    return;
  }
  StrictIO(reader.out, reader.member_output.Attach(file), Site::kMemberOutputMemory);
}

bool Member::FileExists() {
  bool exists = false;
  StrictIO(reader.out, ProbeMember(reader.directory, name.view(), exists), Site::kMemberLookup);
  return exists;
}

BodyEnd Member::CopyMemberBody() {
  // Lines that are written as they stand, but for their prefix, go out many at a time; a
  // line that is the delimiter or lacks the prefix comes alone.
  bool cut_told = false;
  for (;;) {
    bool at_end = false;
    StrictIO(reader.out, reader.input.EndOfFile(at_end), Site::kArchiveEndOfFile);
    if (at_end) {
      if (write) {
        SettleWrites(reader.out, reader.member_output);
        Warn("Archive ends inside member: ", name.view(), reader.line_number);
      }
      return BodyEnd::kArchiveEnd;
    }
    LinePiece piece;
    StrictIO(
        reader.out,
        reader.input.NextPiece(RunLines::kDosOrFeed, delimiter.view(), lead_chars.view(), piece),
        Site::kArchiveRead);
    if (piece.kind == LinePiece::kRun) {
      reader.line_number += piece.lines;
      if (!write) continue;
      OutputStream& member = reader.member_output;
      constexpr Site kSite = Site::kMemberWrite;
      // Copied into the stream's own blocks: writing a member from the blocks the archive is
      // read into measures slower here, the writer thread waiting on the reads it holds back.
      StrictIO(reader.out,
               lead_chars.empty() ? member.WriteText(piece.bytes, kSite)
                                  : member.WriteWithoutLeads(piece.bytes, lead_chars.size(), kSite),
               kSite);
      continue;
    }
    ++reader.line_number;
    std::string_view line = piece.bytes;
    if (line == delimiter.view()) {
      reader.line.assign(line);
      return BodyEnd::kDelimiter;
    }
    if (!line.starts_with(lead_chars.view())) {
      reader.line.assign(line);
      if (write) SettleWrites(reader.out, reader.member_output);
      return BodyEnd::kMissingLeadChars;
    }
    line.remove_prefix(lead_chars.size());
    if (!write) continue;
    if (piece.cut && !cut_told) {
      SettleWrites(reader.out, reader.member_output);
      Warn(LineCutWarning().view(), name.view(), reader.line_number);
      cut_told = true;
    }
    WriteRun(line);
    WriteRun(WrittenEnd(piece.ending));
  }
}

void Member::WriteRun(std::string_view bytes) {
  if (write && !bytes.empty())
    StrictIO(reader.out, reader.member_output.WriteText(bytes, Site::kMemberWrite),
             Site::kMemberWrite);
}
