// The first reading of create mode: every listed file is read once, before the archive is
// written, to choose the word that no line of any file equals; small files are kept whole so
// that the archive is written from what was read. The reading is shared out over a few threads
// (whole small files, and ranges of large ones); whatever their number, the answer is the same.
#ifndef SHAR_WRITER_FIRST_READING_H_
#define SHAR_WRITER_FIRST_READING_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "filelist/file_list.h"
#include "platform/platform.h"
#include "streams/streams.h"

// Memory that the copy may need beside what it has from the start (a block made free of NUL
// bytes, and a few names): the texts kept and the helpers' buffers take only memory beyond it,
// and none is kept where this much cannot be had.
constexpr std::size_t kCopyReserve = kStreamBuffer + (64 << 10);

// What the first reading keeps of the files that one read gives whole: their texts (up to the
// first Ctrl-Z), at most kKeepBudget bytes in all, which leaves the run within 16 MiB.
constexpr std::size_t kKeepBudget = 8 << 20;
// A few bytes a file, however many there are.
struct KeptText {
  std::uint32_t at = 0;  // where the text starts in KeptTexts::texts
  std::uint32_t size : 30 = 0;
  std::uint32_t kept : 1 = 0;
  std::uint32_t text_after_ctrl_z : 1 = 0;  // the file went on after a Ctrl-Z
};
static_assert(kKeepBudget < (std::uint64_t{1} << 32), "a kept text's place fits its field");
// A file not kept, held open for its copy, by its place in the list.
struct HeldFile {
  std::size_t file;
  platform::OwnedFile open;
};
struct KeptTexts {
  Bytes texts;
  std::vector<KeptText> files;  // one for each listed file, in list order
  std::vector<HeldFile> held;   // in list order once the reading is done

  // The file held open for file `i`, or none; asked for in list order.
  platform::OwnedFile TakeHeld(std::size_t i);

 private:
  std::size_t next_held_ = 0;
};

// How the reading is shared out: a file of two ranges or more is read in ranges of
// `range_size` bytes, and `threads` (0: as many as help here) do the work.
struct ReadingShape {
  std::uint64_t range_size = std::uint64_t{8} << 20;
  unsigned threads = 0;
};

// The number of the word (see WordText) that ends every here-document of the archive: the
// first of SHAR_EOF, SHAR_EOF_1, SHAR_EOF_2, ... that no line of a listed file equals, NUL
// bytes left out, so that no file can end its here-document early when a shell runs the
// archive. Each file is read once; `keep`, unless null, gets the texts of the small ones and
// the handles of others. A file that cannot be opened or read through is passed over, once the
// handles held are given back if the table of descriptors is full, and once it has been read
// again after the others where a read failed: its copy meets the fault again. Throws
// std::bad_alloc, on the calling thread with no other running, only where memory runs short for
// that thread alone.
std::int64_t ChooseDelimiter(const FileList& files, KeptTexts* keep, ReadingShape shape = {});

#endif  // SHAR_WRITER_FIRST_READING_H_
