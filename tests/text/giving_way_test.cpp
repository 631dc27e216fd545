#include <gtest/gtest.h>

#include <vector>

#include "text/giving_way.h"

namespace pagiro {
namespace {

TEST(GivingWay, OnlyWhenOthersWantEveryProcessorButOne) {
    struct Case {
        int runnable;  // the caller included
        int processors;
        bool busy;
    };
    const std::vector<Case> cases = {
        {1, 2, false}, {2, 2, true},  {3, 2, true},   // two cores: anyone else
        {1, 1, false}, {2, 1, true},                  // one: anyone else
        {7, 8, false}, {8, 8, true},  {4, 8, false},  // eight: seven others
    };
    for (const Case& c : cases) {
        EXPECT_EQ(othersWantTheMachine(c.runnable, c.processors), c.busy) << c.runnable << " of " << c.processors;
    }
}

}  // namespace
}  // namespace pagiro
