// The threads the program starts beside its own: each started only where the system and
// memory allow, with the end signals left to the program's own thread, and joined by its owner.
#ifndef SHAR_STREAMS_THREADS_H_
#define SHAR_STREAMS_THREADS_H_

#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/platform.h"

// One thread, joined when its owner drops it. It never throws: a thread that cannot start is
// told by Start, and its work is then the caller's to do.
class OwnThread {
 public:
  OwnThread() = default;
  OwnThread(OwnThread&&) noexcept = default;
  OwnThread& operator=(OwnThread&&) = delete;
  ~OwnThread() { Join(); }

  // Runs `work()` on a thread of its own; false, and nothing started, where the system or
  // memory does not let one start.
  template <typename Work>
  bool Start(Work&& work) {
    const platform::EndSignalsBlockedForNewThreads blocked;
    try {
      thread_ = std::thread(std::forward<Work>(work));
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
  }
  bool started() const { return thread_.joinable(); }
  // Waits for the thread to end, if it was started.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

#endif  // SHAR_STREAMS_THREADS_H_
