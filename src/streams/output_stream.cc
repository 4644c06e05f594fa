#include "streams/output_stream.h"

#include <algorithm>
#include <cstring>
#include <span>

IOStatus OutputStream::Attach(platform::File target, std::uint64_t offset) {
  file = platform::File{};
  attached_at_ = position_ - offset;
  used_ = piece_at_ = 0;
  job_.count = 0;
  job_bytes_ = 0;
  if (!blocks_) {
    blocks_ = TakeBytes(kBlocks * kStreamBuffer);
    block_count_ = kBlocks;
  }
  if (!blocks_) {
    blocks_ = TakeBytes(kStreamBuffer);
    block_count_ = 1;
  }
  if (!blocks_) return kOutOfMemory;
  file = target;
  return 0;
}

void OutputStream::ClosePiece() {
  if (used_ == piece_at_) return;
  AddPiece(std::string_view(Block(block_) + piece_at_, used_ - piece_at_));
  piece_at_ = used_;
}

void OutputStream::AddPiece(std::string_view bytes) {
  if (job_.count == 0) job_from_ = position_ - bytes.size();
  job_.pieces[job_.count++] = bytes;
}

unsigned OutputStream::BlocksOf(const WriteJob& job) const {
  unsigned blocks = 0;
  const std::string_view own(Block(0), block_count_ * kStreamBuffer);
  for (std::size_t k = 0; k < job.count; ++k)
    if (Within(job.pieces[k], own))
      blocks |= 1u << ((job.pieces[k].data() - own.data()) / kStreamBuffer);
  return blocks;
}

std::size_t OutputStream::CarryToPage(WriteJob& carry) {
  carry.count = 0;
  // Where the job ends in the file, past its last page boundary.
  std::size_t excess = (job_from_ - attached_at_ + job_bytes_) % kPageSize;
  if (excess >= job_bytes_ || block_count_ == 1) return 0;
  const std::size_t carried = excess;
  std::string_view tail[WriteJob::kMostPieces];
  std::size_t count = 0;
  while (excess != 0) {
    std::string_view& last = job_.pieces[job_.count - 1];
    const std::size_t n = std::min(excess, last.size());
    tail[count++] = last.substr(last.size() - n);
    last.remove_suffix(n);
    if (last.empty()) --job_.count;
    excess -= n;
  }
  for (std::size_t k = 0; k < count; ++k)
    carry.pieces[carry.count++] = tail[count - 1 - k];
  job_bytes_ -= carried;
  return carried;
}

IOStatus OutputStream::Submit(Site site, bool full) {
  ClosePiece();
  if (job_.count == 0) return 0;
  // A full job ends at a page boundary of the file, so that the next write starts at one,
  // which the system takes fastest; the bytes past it wait for the next job.
  WriteJob carry;
  const std::size_t carried = full ? CarryToPage(carry) : 0;
  IOStatus status = refused_;
  if (status == 0) {
    job_.file = file;
    job_.site = site;
    // A job handed over is written after those before it; one written here, only once they are.
    const bool handed = writer_ != nullptr &&
                        (full ? Writing() || writer_->Start() : Writing() && !writer_->idle());
    if (handed) {
      const std::uint64_t ticket = writer_->Submit(job_);
      handed_[handed_count_++ % handed_.size()] = Handed{position_ - carried, ticket};
      const unsigned blocks = BlocksOf(job_);
      for (std::size_t k = 0; k < block_count_; ++k)
        if (blocks >> k & 1u) block_ticket_[k] = ticket;
      status = writer_->failure().status;
    } else {
      status = platform::WriteAll(file, std::span(job_.pieces.data(), job_.count));
    }
  }
  job_ = carry;
  job_bytes_ = carried;
  job_from_ = position_ - carried;
  return status;
}

char* OutputStream::Room(std::size_t least, Site site, IOStatus& status) {
  status = 0;
  if (kStreamBuffer - used_ >= least) return Block(block_) + used_;
  ClosePiece();
  if (block_count_ > 1) {
    // The job made so far may go on in the next block, once the writer is done with that one:
    // no job holds more than a block and a page of own bytes, so it never reaches this one
    // again.
    block_ = (block_ + 1) % block_count_;
    if (Writing()) status = writer_->WaitFor(block_ticket_[block_]).status;
  } else {
    // One block: what it holds goes out before it is written over.
    status = Submit(site, false);
    if (const IOStatus drained = Drain(); status == 0) status = drained;
  }
  used_ = piece_at_ = 0;
  return Block(block_);
}

IOStatus OutputStream::Took(std::size_t n, Site site) {
  used_ += n;
  position_ += n;
  return Joined(n, site);
}

IOStatus OutputStream::Joined(std::size_t n, Site site) {
  job_bytes_ += n;
  last_site_ = site;
  if (job_bytes_ >= kStreamBuffer || job_.count + 2 >= WriteJob::kMostPieces)
    return Submit(site, true);
  return 0;
}

IOStatus OutputStream::WriteText(std::string_view text, Site site) {
  if (!file.is_open()) return kStreamNotOpen;
  while (!text.empty()) {
    IOStatus status = 0;
    char* room = Room(1, site, status);
    if (status != 0) return status;
    const std::size_t n = std::min(text.size(), kStreamBuffer - used_);
    std::memcpy(room, text.data(), n);
    text.remove_prefix(n);
    if (IOStatus took = Took(n, site)) return took;
  }
  return 0;
}

IOStatus OutputStream::WriteLine(std::string_view text, Site site) {
  // Most lines fit whole into the block.
  if (file.is_open() && used_ + text.size() + kLineEnd.size() <= kStreamBuffer) {
    char* room = Block(block_) + used_;
    std::memcpy(room, text.data(), text.size());
    std::memcpy(room + text.size(), kLineEnd.data(), kLineEnd.size());
    return Took(text.size() + kLineEnd.size(), site);
  }
  if (IOStatus status = WriteText(text, site)) return status;
  return WriteText(kLineEnd, site);
}

IOStatus OutputStream::WriteLent(std::string_view bytes, Site site) {
  if (!file.is_open()) return kStreamNotOpen;
  if (bytes.size() < kLendAtLeast) return WriteText(bytes, site);
  ClosePiece();
  position_ += bytes.size();
  lent_end_ = position_;
  AddPiece(bytes);
  return Joined(bytes.size(), site);
}

// The lines are made in the block, in pieces that fit even if every byte is a line feed.
IOStatus OutputStream::WriteDosLines(std::string_view lines, Site site) {
  if (!file.is_open()) return kStreamNotOpen;
  // Small enough that little of a block is left unused, large enough that the calls are few.
  constexpr std::size_t kLeast = 2048;
  bool return_before = false;
  while (!lines.empty()) {
    IOStatus status = 0;
    char* room = Room(kLeast, site, status);
    if (status != 0) return status;
    const std::size_t n = std::min(lines.size(), (kStreamBuffer - used_) / 2);
    const std::size_t made = CopyAsDosLines(lines.data(), n, room, return_before);
    lines.remove_prefix(n);
    if (IOStatus took = Took(made, site)) return took;
  }
  return 0;
}

IOStatus OutputStream::WriteWithoutLeads(std::string_view lines, std::size_t lead, Site site) {
  if (!file.is_open()) return kStreamNotOpen;
  std::size_t drop = lead;
  while (!lines.empty()) {
    IOStatus status = 0;
    char* room = Room(1, site, status);
    if (status != 0) return status;
    const std::size_t n = std::min(lines.size(), kStreamBuffer - used_);
    const std::size_t made = CopyWithoutLeads(lines.data(), n, lead, room, drop);
    lines.remove_prefix(n);
    if (IOStatus took = Took(made, site)) return took;
  }
  return 0;
}

IOStatus OutputStream::Flush(Site site) {
  if (!file.is_open()) return kStreamNotOpen;
  IOStatus status = Submit(site, false);
  if (const IOStatus drained = Drain(); status == 0) status = drained;
  return status;
}

IOStatus OutputStream::Drain() { return Writing() ? writer_->Drain().status : 0; }

void OutputStream::WaitWritten(std::uint64_t position) {
  // Bytes not yet handed over go now where some of them come before `position`; a failure is
  // told by the next write or flush.
  const std::uint64_t pending_from = job_.count != 0 ? job_from_ : position_ - (used_ - piece_at_);
  if (pending_from < position_ && pending_from < position) Submit(last_site_, false);
  if (!Writing()) return;
  // The first job handed over whose bytes reach `position`; one older than those kept is
  // written by now, since the writer holds fewer.
  for (std::size_t k = handed_count_ > handed_.size() ? handed_count_ - handed_.size() : 0;
       k < handed_count_; ++k) {
    const Handed& handed = handed_[k % handed_.size()];
    if (handed.end >= position) {
      writer_->WaitFor(handed.ticket);
      return;
    }
  }
}

IOStatus OutputStream::Close() {
  used_ = piece_at_ = 0;
  job_.count = 0;
  job_bytes_ = 0;
  if (!file.is_open()) return kStreamNotOpen;
  return platform::Close(file);
}
