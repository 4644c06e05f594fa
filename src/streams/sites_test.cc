#include "streams/sites.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

namespace {

TEST(FatalReport, EverySiteHasAPlaceOfItsOwn) {
  // The sites stand in the order of their places, so no two share one, and each tells what it
  // is; a place is the one its site's name gives.
  const auto sites = EverySite();
  ASSERT_FALSE(sites.empty());
  std::set<int> names;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    names.insert(static_cast<int>(sites[i].site));
    EXPECT_FALSE(sites[i].what.empty()) << i;
    char location[16];
    std::snprintf(location, sizeof location, "%04X:%04X", sites[i].area, sites[i].operation);
    EXPECT_EQ(SiteLocation(sites[i].site).view(), location) << i;
    if (i == 0) continue;
    const bool after =
        sites[i - 1].area < sites[i].area ||
        (sites[i - 1].area == sites[i].area && sites[i - 1].operation < sites[i].operation);
    EXPECT_TRUE(after) << SiteLocation(sites[i].site).view();
  }
  EXPECT_EQ(names.size(), sites.size());
  // Places that reports and scripts know.
  EXPECT_EQ(SiteLocation(Site::kUsageLine).view(), "0000:0105");
  EXPECT_EQ(SiteLocation(Site::kMemberOpen).view(), "011C:012E");
  EXPECT_EQ(SiteLocation(Site::kArchiveOpen).view(), "01E7:003D");
  EXPECT_EQ(SiteLocation(Site::kMemberFlush).view(), "01E7:02B1");
  EXPECT_EQ(SiteLocation(Site::kMemberCreate).view(), "01E7:0221");
}

}  // namespace
