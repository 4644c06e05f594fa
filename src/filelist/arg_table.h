// The arguments of the run, upper-cased and each cut to kLongestName characters.
#ifndef SHAR_FILELIST_ARG_TABLE_H_
#define SHAR_FILELIST_ARG_TABLE_H_

#include <array>

#include "text/bounded_text.h"

constexpr int kMaxArguments = 20;

struct ArgTable {
  int count = 0;                                // entries in use, 0 to 20
  std::array<NameText, kMaxArguments> entries;  // entries past count are empty
};

#endif  // SHAR_FILELIST_ARG_TABLE_H_
