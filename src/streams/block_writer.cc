/*
 * Passes jobs from the submitting thread to one writing thread through a ring of kJobs places. Two
 * counts that only grow carry the state: their difference is the jobs still waiting, and each
 * modulo kJobs gives the next place to fill or write. Start must have succeeded before Submit, or
 * nothing raises written_count_ and a wait for the job never ends.
 */
#include "streams/block_writer.h"

#include <span>

BlockWriter::~BlockWriter() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  handed_.notify_one();
  thread_.Join();
}

bool BlockWriter::Start() {
  return tried_ ? running() : Start(platform::ProcessorsForThisProcess());
}

bool BlockWriter::Start(unsigned processors) {
  if (tried_) return running();
  tried_ = true;
  if (processors < 2) return false;
  return thread_.Start([this] { Run(); });
}

std::uint64_t BlockWriter::Submit(const WriteJob& job) {
  std::unique_lock<std::mutex> hold(lock_);
  written_.wait(hold, [&] { return handed_count_ - written_count_ < kJobs; });
  // With 5 handed over and 2 written, the sixth job takes place 5 % 4 = 1, which job 2 has left.
  jobs_[handed_count_ % kJobs] = job;
  const std::uint64_t ticket = ++handed_count_;
  hold.unlock();
  handed_.notify_one();
  return ticket;
}

WriteFailure BlockWriter::WaitFor(std::uint64_t ticket) {
  std::unique_lock<std::mutex> hold(lock_);
  written_.wait(hold, [&] { return written_count_ >= ticket; });
  return failure_;
}

WriteFailure BlockWriter::Drain() {
  std::unique_lock<std::mutex> hold(lock_);
  written_.wait(hold, [&] { return written_count_ == handed_count_; });
  return failure_;
}

bool BlockWriter::idle() {
  std::lock_guard<std::mutex> hold(lock_);
  return written_count_ == handed_count_;
}

WriteFailure BlockWriter::failure() {
  std::lock_guard<std::mutex> hold(lock_);
  return failure_;
}

void BlockWriter::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    handed_.wait(hold, [&] { return written_count_ < handed_count_ || stopping_; });
    // Stopping takes effect only once no job is left.
    if (written_count_ == handed_count_) return;
    // The job stays in its place until it is counted written: no Submit takes that place.
    const WriteJob& job = jobs_[written_count_ % kJobs];
    const bool failed = failure_.status != 0;
    hold.unlock();
    IOStatus status = 0;
    if (!failed) status = platform::WriteAll(job.file, std::span(job.pieces.data(), job.count));
    hold.lock();
    // Later jobs then skip their write and keep status 0, so the first failure stands.
    if (status != 0) failure_ = WriteFailure{status, job.site};
    ++written_count_;
    written_.notify_all();
  }
}
