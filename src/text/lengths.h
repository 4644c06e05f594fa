// The lengths that texts are cut to, by their roles; the messages that state a length are made
// from these.
#ifndef SHAR_TEXT_LENGTHS_H_
#define SHAR_TEXT_LENGTHS_H_

#include <cstddef>

constexpr std::size_t kLongestLine = 255;      // a line read, a message
constexpr std::size_t kLongestName = 79;       // an argument, a path, a member's name
constexpr std::size_t kLongestToken = 20;      // a word of a command line, a number's digits
constexpr std::size_t kLongestLead = 5;        // a sed prefix
constexpr std::size_t kLongestDirectory = 67;  // the directory part of a path
constexpr std::size_t kLongestBase = 8;        // the name part of a DOS name
constexpr std::size_t kLongestExtension = 4;   // its extension, the period included
constexpr std::size_t kTargetLine = 80;        // a line of the target-files report

#endif  // SHAR_TEXT_LENGTHS_H_
