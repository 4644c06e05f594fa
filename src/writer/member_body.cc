#include "writer/member_body.h"

#include "streams/fatal_report.h"
#include "writer/words.h"

BodyCopy::BodyCopy(OutputStream* out, std::int64_t stop_word, std::string_view lendable)
    : out_(out), stop_(stop_word >= 0 ? WordText(stop_word) : TokenText()), lendable_(lendable) {}

bool BodyCopy::Add(std::string_view block) {
  lines_.Feed(block);
  return WriteLines();
}

bool BodyCopy::Finish() {
  lines_.End();
  return WriteLines();
}

// Lines that end with a line feed go out many at a time, as DOS lines; the stop word, and a
// line the rules change, come alone.
bool BodyCopy::WriteLines() {
  for (;;) {
    LinePiece piece = lines_.Next(RunLines::kDosOrFeed, stop_.view());
    if (piece.kind == LinePiece::kNone) return true;
    if (piece.kind == LinePiece::kRun) {
      lines += piece.lines;
      if (out_ == nullptr) continue;
      constexpr Site kSite = Site::kBodyLine;
      StrictIO(*out_,
               piece.feeds                      ? out_->WriteDosLines(piece.bytes, kSite)
               : Within(piece.bytes, lendable_) ? out_->WriteLent(piece.bytes, kSite)
                                                : out_->WriteText(piece.bytes, kSite),
               kSite);
      continue;
    }
    ++lines;
    if (piece.cut && first_cut == 0) first_cut = lines;
    if (!stop_.empty() && piece.bytes == stop_.view()) return false;
    if (out_ != nullptr)
      StrictIO(*out_, out_->WriteLine(piece.bytes, Site::kBodyLine), Site::kBodyLine);
  }
}
