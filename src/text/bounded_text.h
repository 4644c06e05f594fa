// BoundedText: a byte text of at most Max characters held in place. Every value the program
// keeps is one of these; storing or appending more than Max characters keeps only the leading
// ones, so every cut happens here, when a value is stored.
#ifndef SHAR_TEXT_BOUNDED_TEXT_H_
#define SHAR_TEXT_BOUNDED_TEXT_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "text/lengths.h"

template <std::size_t Max>
class BoundedText {
  static_assert(Max > 0 && Max <= kLongestLine, "a text holds at most 255 characters");

 public:
  static constexpr std::size_t kMax = Max;

  BoundedText() = default;
  // Keeps the first Max characters of `text`.
  explicit BoundedText(std::string_view text) { assign(text); }

  void assign(std::string_view text) {
    length_ = static_cast<unsigned char>(std::min(text.size(), Max));
    if (length_ != 0) std::memmove(bytes_, text.data(), length_);
  }
  // Appends as much of `text` as still fits.
  void append(std::string_view text) {
    std::size_t n = std::min(text.size(), Max - length_);
    if (n != 0) std::memmove(bytes_ + length_, text.data(), n);
    length_ = static_cast<unsigned char>(length_ + n);
  }
  void append(char c) {
    if (length_ < Max) bytes_[length_++] = c;
  }
  // Deletes `count` characters starting at the 0-based index `at` (clipped to the text).
  void erase(std::size_t at, std::size_t count) {
    if (at >= length_) return;
    count = std::min(count, length_ - at);
    std::memmove(bytes_ + at, bytes_ + at + count, length_ - at - count);
    length_ = static_cast<unsigned char>(length_ - count);
  }
  void clear() { length_ = 0; }

  std::string_view view() const { return {bytes_, length_}; }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](std::size_t i) const { return bytes_[i]; }

  // Raw access for the line reader, which fills the text in place: set_size(n) declares the
  // first n bytes of data() valid.
  char* data() { return bytes_; }
  void set_size(std::size_t n) { length_ = static_cast<unsigned char>(std::min(n, Max)); }

  bool operator==(std::string_view other) const { return view() == other; }

 private:
  unsigned char length_ = 0;
  char bytes_[Max] = {};
};

// Lines and messages: the widest text the program keeps; names and paths; words.
using LineText = BoundedText<kLongestLine>;
using NameText = BoundedText<kLongestName>;
using TokenText = BoundedText<kLongestToken>;

// Joins `parts` and keeps the first Max characters of the result.
template <std::size_t Max = kLongestLine>
BoundedText<Max> Join(std::initializer_list<std::string_view> parts) {
  BoundedText<Max> result;
  for (std::string_view part : parts)
    result.append(part);
  return result;
}

#endif  // SHAR_TEXT_BOUNDED_TEXT_H_
