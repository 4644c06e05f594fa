// Bytes kept in place, as many as their room holds: what a signal handler may read, with no
// allocation and no lock. Shared by the platform's files for each system.
#ifndef SHAR_PLATFORM_KEPT_BYTES_H_
#define SHAR_PLATFORM_KEPT_BYTES_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform {

template <std::size_t N>
struct KeptBytes {
  char bytes[N];
  std::size_t size = 0;
  // Keeps the first N bytes of `text`.
  void Set(std::string_view text) {
    size = std::min(text.size(), N);
    std::memcpy(bytes, text.data(), size);
  }
};

}  // namespace platform

#endif  // SHAR_PLATFORM_KEPT_BYTES_H_
