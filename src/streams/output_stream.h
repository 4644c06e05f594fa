// The output stream: a file or standard output written in blocks, gathered from blocks of the
// stream's own and from bytes that their owner lends it where they stand, and written by the
// writer thread while the program goes on, where there is one.
#ifndef SHAR_STREAMS_OUTPUT_STREAM_H_
#define SHAR_STREAMS_OUTPUT_STREAM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lines/line_splitter.h"
#include "platform/platform.h"
#include "streams/block_writer.h"
#include "streams/sites.h"
#include "streams/streams.h"
#include "text/messages.h"

// The end a member line is written with in extract mode: the bare line feed it had, or else a
// carriage return and a line feed.
constexpr std::string_view WrittenEnd(LineEnding ending) {
  return ending == LineEnding::kFeed ? "\n" : kLineEnd;
}

// Whether `part` lies within `whole`.
inline bool Within(std::string_view part, std::string_view whole) {
  return !whole.empty() && part.data() >= whole.data() &&
         part.data() + part.size() <= whole.data() + whole.size();
}

// A file or standard output. Each write names its place in the fatal report: where the write
// of a full block fails, the report names the write that filled it.
struct OutputStream {
  // Writes go to `target`, whose next byte is at `offset`, from now on; the stream takes its
  // blocks on its first attach, and answers kOutOfMemory, attached to nothing, where there is
  // no memory even for one.
  IOStatus Attach(platform::File target, std::uint64_t offset = 0);
  // Full blocks go to `writer` from now on, to be written while the stream goes on, where it
  // starts; without one, or until it starts, they are written here.
  void UseWriter(BlockWriter* writer) { writer_ = writer; }
  IOStatus WriteText(std::string_view text, Site site);
  // The text, then a carriage return and a line feed.
  IOStatus WriteLine(std::string_view text, Site site);
  // Whole lines, each ended by a carriage return and a line feed or by a bare line feed, with
  // a carriage return put before each bare line feed.
  IOStatus WriteDosLines(std::string_view lines, Site site);
  // Whole lines, each ended by a line feed and without its first `lead` bytes.
  IOStatus WriteWithoutLeads(std::string_view lines, std::size_t lead, Site site);
  // Writes `bytes` from where they stand, unless they are few, which are copied: their owner
  // leaves them there until WaitWritten(lent_end(), or a position() taken after this) returns.
  IOStatus WriteLent(std::string_view bytes, Site site);
  // Writes every byte taken, and waits until the writer has written them.
  IOStatus Flush(Site site);
  // Waits until the writer has written what it was handed; answers the first write of it that
  // failed (whose place the writer keeps), or 0.
  IOStatus Drain();
  // How many bytes the stream has taken, over all the files it was attached to, and the
  // position after the last bytes it was lent and writes from where they stand.
  std::uint64_t position() const { return position_; }
  std::uint64_t lent_end() const { return lent_end_; }
  // Returns once every byte taken before `position` is written, or a write has failed, which
  // the next write or flush tells.
  void WaitWritten(std::uint64_t position);
  // From now on every write-out fails with `status` and drops its bytes.
  void RefuseWrites(IOStatus status) { refused_ = status; }
  // Closes the handle. Bytes not yet flushed are dropped: flush first.
  IOStatus Close();
  bool is_open() const { return file.is_open(); }
  // The writer it uses, or null.
  BlockWriter* writer() const { return writer_; }

  platform::File file;

 private:
  // Own blocks: kBlocks of them where memory allows, else one.
  static constexpr std::size_t kBlocks = 4;
  // Lent bytes fewer than this are copied: a piece of a gathered write, and the hand-overs of
  // jobs that pieces fill before bytes do, cost more than the copy.
  static constexpr std::size_t kLendAtLeast = kStreamBuffer / 2;

  char* Block(std::size_t k) const { return blocks_.get() + k * kStreamBuffer; }
  // Room for at least `least` bytes in the own block, moving to the next where this one has
  // less; answers where it starts.
  char* Room(std::size_t least, Site site, IOStatus& status);
  // Takes the `n` bytes just put at the room's start.
  IOStatus Took(std::size_t n, Site site);
  // The job holds `n` bytes more; a job that is full goes out.
  IOStatus Joined(std::size_t n, Site site);
  // The own bytes taken since the last piece become a piece of the job.
  void ClosePiece();
  void AddPiece(std::string_view bytes);
  // Which own blocks the job's pieces stand in, a bit each.
  unsigned BlocksOf(const WriteJob& job) const;
  // Takes the job's bytes past the last page boundary of the file it reaches into `carry`,
  // where the job holds more; answers how many.
  std::size_t CarryToPage(WriteJob& carry);
  // The job goes out: to the writer when it is `full` (and where the writer is at work on
  // jobs before it), else written here. A full job ends at a page boundary of the file.
  IOStatus Submit(Site site, bool full);
  bool Writing() const { return writer_ != nullptr && writer_->running(); }

  Bytes blocks_;
  std::size_t block_count_ = 0;
  std::size_t block_ = 0;     // the block own bytes go into
  std::size_t used_ = 0;      // its bytes up to here are taken
  std::size_t piece_at_ = 0;  // its bytes from here to used_ are not yet a piece of the job
  std::array<std::uint64_t, kBlocks>
      block_ticket_{};  // the last job handed over with a block's bytes
  WriteJob job_;
  std::size_t job_bytes_ = 0;
  std::uint64_t job_from_ = 0;  // the position of the job's first byte
  Site last_site_ = Site::kFinalFlush;
  // The last jobs handed to the writer: where each one's bytes end, and its ticket.
  struct Handed {
    std::uint64_t end = 0;
    std::uint64_t ticket = 0;
  };
  std::array<Handed, 2 * BlockWriter::kJobs + kBlocks> handed_{};
  std::size_t handed_count_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t lent_end_ = 0;
  std::uint64_t attached_at_ = 0;  // where position_ stood at the file's first byte
  IOStatus refused_ = 0;
  BlockWriter* writer_ = nullptr;
};

#endif  // SHAR_STREAMS_OUTPUT_STREAM_H_
