/*
 * Builds the site table from the shared list and formats a site's place from its row.
 */
#include "streams/sites.h"

#include <cstdio>

namespace {

constexpr SiteFacts kSites[] = {
#define SHAR_SITE_FACTS(name, area, operation, what) {Site::name, area, operation, what},
    SHAR_SITES(SHAR_SITE_FACTS)
#undef SHAR_SITE_FACTS
};

}  // namespace

std::span<const SiteFacts> EverySite() { return kSites; }

TokenText SiteLocation(Site site) {
  // Enum and table expand from one list, so the value is the index: kUsageLine, 2, finds row 2.
  const SiteFacts& facts = kSites[static_cast<std::size_t>(site)];
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", facts.area, facts.operation);
  return TokenText(text);
}
