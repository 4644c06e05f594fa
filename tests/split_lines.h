// Runs a LineSplitter over a text cut into blocks and gives back the lines it found, runs
// taken apart by the line model, with every rule a piece must keep checked on the way. The
// splitter's table tests and the lines fuzzer share it.
#ifndef SHAR_TESTS_SPLIT_LINES_H_
#define SHAR_TESTS_SPLIT_LINES_H_

#include <string>
#include <string_view>
#include <vector>

#include "line_model.h"
#include "lines/line_splitter.h"

struct SplitResult {
  std::vector<ModelLine> lines;
  std::string broken;  // the first rule a piece broke, or empty
  bool nul_left_out = false;
  bool ctrl_z = false;        // a Ctrl-Z ended the text
  bool after_ctrl_z = false;  // and bytes followed it
};

// `block_size(i)` gives the size of block i (at least 1).
template <typename BlockSize>
SHAR_MODEL SplitResult SplitLines(std::string_view text, BlockSize block_size, NulBytes nuls,
                                  RunLines runs, std::string_view word,
                                  std::string_view lead = {}) {
  LineSplitter splitter(nuls);
  SplitResult result;
  auto take = [&]() SHAR_MODEL {
    for (;;) {
      LinePiece piece = splitter.Next(runs, word, lead);
      if (piece.kind == LinePiece::kNone) return;
      if (piece.kind == LinePiece::kLine) {
        if (piece.lines != 1 || piece.bytes.size() > 255) result.broken = "a line piece";
        result.lines.push_back(
            {std::string(piece.bytes), piece.cut, piece.ending == LineEnding::kFeed});
        continue;
      }
      const std::string run(piece.bytes);
      const std::vector<ModelLine> lines = ModelLineFacts(run);
      if (runs == RunLines::kNone || run.empty() || (run.back() != '\n' && run.back() != '\r'))
        result.broken = "a run holds whole lines";
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!word.empty() && lines[i].text == word) result.broken = "the word comes alone";
        if (lines[i].cut) result.broken = "no cut line in a run";
        if (lines[i].text.compare(0, lead.size(), lead) != 0)
          result.broken = "every line of a run carries the lead";
      }
      // As it stands: CR LF ends every line, or a bare LF where that is allowed.
      std::string dos;
      bool feeds = false;
      for (const ModelLine& line : lines) {
        if (line.feed && runs == RunLines::kDos) result.broken = "a bare LF in a DOS run";
        dos += line.text + (line.feed ? "\n" : "\r\n");
        feeds = feeds || line.feed;
      }
      if (dos != run) result.broken = "a run of DOS lines";
      if (piece.lines != static_cast<long>(lines.size())) result.broken = "a run's line count";
      if (piece.feeds != feeds) result.broken = "a run tells whether a line ends with a LF";
      result.lines.insert(result.lines.end(), lines.begin(), lines.end());
    }
  };
  std::size_t at = 0;
  for (std::size_t i = 0; at < text.size(); ++i) {
    std::string_view block = text.substr(at, block_size(i));
    at += block.size();
    splitter.Feed(block);
    take();
  }
  splitter.End();
  take();
  if (!splitter.empty()) result.broken = "the text is all taken";
  result.nul_left_out = splitter.nul_left_out();
  result.ctrl_z = splitter.ended_at_ctrl_z();
  result.after_ctrl_z = splitter.bytes_after_ctrl_z();
  return result;
}

#endif  // SHAR_TESTS_SPLIT_LINES_H_
