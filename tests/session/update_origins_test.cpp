// The update server's origins as VELTRIN_UPDATE_SERVER lists them.
#include "session/update_origins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OriginListCase {
    const char* label;
    const char* text;
    std::vector<std::string> origins;
};

const OriginListCase kCases[] = {
    {"one origin", "http://a.test:8080", {"http://a.test:8080"}},
    {"several, in order", "http://a.test http://b.test", {"http://a.test", "http://b.test"}},
    {"blanks of any kind and trailing slashes",
     " \thttp://a.test//  http://b.test/\n",
     {"http://a.test", "http://b.test"}},
    {"plain http after https is left out",
     "https://a.test http://b.test HTTPS://c.test",
     {"https://a.test", "HTTPS://c.test"}},
    {"an https first in capitals still rules", "HTTPS://a.test http://b.test", {"HTTPS://a.test"}},
    {"https after plain http is kept",
     "http://a.test https://b.test",
     {"http://a.test", "https://b.test"}},
    {"nothing but blanks", "  \t ", {}},
    {"nothing but slashes", "/ //", {}},
};

// Whole vectors are compared, so order, count and spelling must all match.
TEST(OriginList, NamesTheOriginsInOrderAndNeverFallsBackFromHttpsToHttp) {
    for (const OriginListCase& c : kCases) EXPECT_EQ(ParseOriginList(c.text), c.origins) << c.label;
}

}  // namespace
