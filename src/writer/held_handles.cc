/*
 * Moves open files into a shared list while spare handles last, and empties that list when an open
 * meets a full descriptor table, with one mutex guarding list and count.
 */
#include "writer/held_handles.h"

#include <mutex>
#include <string>
#include <utility>

namespace first_reading {

void Hold(Reading& reading, std::size_t i, platform::OwnedFile& file) {
  std::lock_guard<std::mutex> hold(reading.held_lock);
  // `keep` is used unchecked below, so the count must be 0 whenever `keep` is null.
  if (reading.spare_handles == 0) return;
  --reading.spare_handles;
  reading.keep->held.push_back(HeldFile{i, std::move(file)});
}

void GiveBack(Reading& reading) {
  std::lock_guard<std::mutex> hold(reading.held_lock);
  if (reading.given_back || reading.keep == nullptr) return;
  reading.keep->held.clear();
  // With the count at 0, a later Hold leaves its file with the caller.
  reading.spare_handles = 0;
  reading.given_back = true;
}

platform::Status Open(Reading& reading, std::size_t i, platform::OwnedFile& file) {
  const std::string path = EntryHostPath(reading.files, reading.files.entries[i]);
  platform::File opened;
  platform::Status status = platform::OpenForReading(path, opened);
  if (status == platform::kTooManyOpenFiles) {
    GiveBack(reading);
    status = platform::OpenForReading(path, opened);
  }
  // Reached with this status only when the second try failed too.
  if (status == platform::kTooManyOpenFiles) reading.short_of_handles = true;
  file = platform::OwnedFile(opened);
  return status;
}

}  // namespace first_reading
