// The change notice that several windows watch.
#include "manager/app/Listeners.h"

#include <gtest/gtest.h>

TEST(Listeners, EveryWatcherHearsAndRemovalHoldsEvenDuringANotice)
{
    corv::Listeners changes;
    std::vector<char> heard;
    corv::Listeners::Id b = 0;
    changes.add([&] { heard.push_back('a'); });
    b = changes.add([&] {
        heard.push_back('b');
        changes.remove(b); // a window that closes while it refreshes
    });
    changes.add([&] { heard.push_back('c'); });
    changes.notify();
    EXPECT_EQ(heard, (std::vector<char>{'a', 'b', 'c'}));
    heard.clear();
    changes.notify();
    EXPECT_EQ(heard, (std::vector<char>{'a', 'c'}));
}
