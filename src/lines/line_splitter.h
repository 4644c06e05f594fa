// The line rules over text fed in blocks: a line ends at a CR (with its LF), a bare LF or the
// text's end, its first Ctrl-Z; it keeps at most 255 characters, and comes alone or in a run.
#ifndef SHAR_LINES_LINE_SPLITTER_H_
#define SHAR_LINES_LINE_SPLITTER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lines/kernels.h"
#include "lines/line_rules.h"
#include "text/bounded_text.h"

// How a line ended.
enum class LineEnding : unsigned char {
  kTextEnd,  // the end of the text
  kReturn,   // a carriage return, and the line feed right after it if there is one
  kFeed,     // a line feed that no carriage return precedes
};

// Which whole lines may be handed back together, as they stand, in a run.
enum class RunLines : unsigned char {
  kNone,       // no runs: every line alone
  kDos,        // lines of at most 255 characters ended by a carriage return and a line feed
  kDosOrFeed,  // the same, or ended by a bare line feed
};

// What a splitter hands back.
struct LinePiece {
  enum Kind : unsigned char {
    kNone,  // nothing more until more bytes are fed or the text is ended
    kLine,  // one line: `bytes` is its text, at most 255 characters
    kRun,   // whole lines as they stand, line ends included
  };
  Kind kind = kNone;
  std::string_view bytes;                    // valid until the next call to the splitter
  std::int64_t lines = 0;                    // how many lines the piece holds
  LineEnding ending = LineEnding::kTextEnd;  // a line's end
  bool cut = false;    // a line that was longer than 255 characters and lost its rest
  bool feeds = false;  // a run of RunLines::kDosOrFeed: some of its lines end with a bare LF
};

// What a splitter does with NUL bytes: keeps them as text, or reads the text as if they were
// not there, as create mode does (they count toward no 255, end no line and make no line).
enum class NulBytes : bool { kKept, kLeftOut };

struct LineSplitter {
  explicit LineSplitter(NulBytes nuls) : leave_out_nuls_(nuls == NulBytes::kLeftOut) {}

  // The next bytes of the text, which ends at its first Ctrl-Z (bytes fed after it are passed
  // over). What was fed before must all be taken (Next answered kNone).
  void Feed(std::string_view block);
  // The text has no more bytes: a line that it still holds ends there.
  void End() { ended_ = true; }
  // The next line, or a run of lines that `runs` lets through, each starting with `lead` and
  // none equal to `word` (a line that is the word always comes alone); kNone when the bytes
  // fed so far hold no further line, or when the ended text is done.
  LinePiece Next(RunLines runs, std::string_view word, std::string_view lead = {});
  // Makes the splitter new.
  void Reset();

  // Whether the bytes taken so far end a line, so that no line is under way.
  bool at_line_start() const { return state_ == State::kLineStart; }
  // Whether no byte fed is left to take and no line is under way.
  bool empty() const { return at_line_start() && pos_ == text_.size(); }
  bool ended() const { return ended_; }
  // Whether a Ctrl-Z ended the text, and then whether bytes fed after it followed it.
  bool ended_at_ctrl_z() const { return ctrl_z_; }
  bool bytes_after_ctrl_z() const { return after_ctrl_z_; }
  // Whether no line is under way and the next byte is a Ctrl-Z: the text is at its end.
  bool at_ctrl_z() const {
    return state_ == State::kLineStart && pos_ < text_.size() && text_[pos_] == kCtrlZ;
  }
  // Whether NUL bytes were left out.
  bool nul_left_out() const { return nul_seen_; }

 private:
  enum class State { kLineStart, kTaking, kSkipping, kAfterReturn };

  // Whether the byte at `at` changes the text for the step under way, which then starts again:
  // a Ctrl-Z, which ends the text, or a NUL that is to be left out, in which case the bytes
  // from `pos_` on are made NUL-free.
  bool Stopped(std::size_t at);
  // Carries on with the line under way; answers true with `piece` when it ended.
  bool Continue(LinePiece& piece);
  // Ends the line under way at the line break at `pos_`; answers false when that break is
  // a carriage return whose line feed may follow in the next bytes.
  bool EndHeld(LinePiece& piece);
  LinePiece Held(LineEnding ending);
  // A line or run starting at `pos_`, a line start; answers false when the line runs on
  // past the bytes at hand, and holds what is kept of it.
  bool FromLineStart(RunLines runs, std::string_view word, std::string_view lead, LinePiece& piece);

  bool leave_out_nuls_;
  bool nul_seen_ = false;
  bool ended_ = false;
  bool ctrl_z_ = false;
  bool after_ctrl_z_ = false;
  std::string_view text_;  // the bytes at hand
  std::size_t pos_ = 0;    // how far they are taken
  bool clean_ = true;      // they hold no NUL to leave out
  std::string scratch_;    // the bytes at hand from where a NUL showed, without NUL bytes
  State state_ = State::kLineStart;
  LineText held_;  // the line under way
  bool held_cut_ = false;
  char cut_[3];  // the first bytes of a cut line that were passed over, for a character they end
  unsigned char cut_size_ = 0;
};

#endif  // SHAR_LINES_LINE_SPLITTER_H_
