#include "writer/member_body.h"

#include <algorithm>
#include <charconv>

#include "text/text_helpers.h"

namespace {

constexpr std::string_view kWord = "SHAR_EOF";
constexpr std::size_t kLongestWord = kWord.size() + 1 + 18;

}  // namespace

std::int64_t WordNumber(std::string_view line) {
  if (line.size() > kLongestWord || line.substr(0, kWord.size()) != kWord) return -1;
  std::string_view piece = line.substr(kWord.size());
  if (piece.empty()) return 0;
  if (piece[0] != '_' || piece.size() < 2 || piece[1] == '0') return -1;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(piece.data() + 1, piece.data() + piece.size(), number);
  return error == std::errc() && end == piece.data() + piece.size() ? number : -1;
}

BoundedText<20> WordText(std::int64_t number) {
  if (number == 0) return BoundedText<20>(kWord);
  return Join<20>({kWord, "_", NumberText(static_cast<long>(number)).view()});
}

void TakenWords::Note(std::int64_t number) {
  if (number < base || number - base >= kWordWindow) return;
  std::size_t at = static_cast<std::size_t>(number - base);
  if (at >= taken.size()) taken.resize(at + 1);
  taken[at] = true;
}

std::int64_t TakenWords::SmallestFree() const {
  auto free = std::find(taken.begin(), taken.end(), false);
  std::int64_t at = free - taken.begin();
  return at < kWordWindow ? base + at : -1;
}

bool BodyCopy::Add(std::string_view block) {
  lines_.Feed(block);
  return WriteLines();
}

bool BodyCopy::Finish() {
  lines_.End();
  return WriteLines();
}

// Lines that end with a line feed go out many at a time, as DOS lines; a line that may be
// the word comes alone and is compared.
bool BodyCopy::WriteLines() {
  for (;;) {
    LinePiece piece = lines_.Next(RunLines::kDosOrFeed, kWord[0]);
    if (piece.kind == LinePiece::kNone) return true;
    if (piece.kind == LinePiece::kRun) {
      lines += piece.lines;
      if (out != nullptr)
        StrictIO(*out, piece.feeds ? out->WriteDosLines(piece.bytes) : out->WriteText(piece.bytes),
                 Site::kBodyLine);
      continue;
    }
    ++lines;
    if (piece.cut && first_cut == 0) first_cut = lines;
    std::int64_t number = WordNumber(piece.bytes);
    if (number >= 0 && number == stop_word) return false;
    if (out != nullptr) StrictIO(*out, out->WriteLine(piece.bytes), Site::kBodyLine);
  }
}

void WordSearch::Add(std::string_view block) {
  lines_.Feed(block);
  NoteLines();
}

void WordSearch::Finish() {
  lines_.End();
  NoteLines();
}

void WordSearch::NoteLines() {
  for (;;) {
    LinePiece piece = lines_.Next(RunLines::kAny, kWord[0]);
    if (piece.kind == LinePiece::kNone) return;
    if (piece.kind != LinePiece::kLine) continue;
    if (std::int64_t number = WordNumber(piece.bytes); number >= 0) taken.Note(number);
  }
}
