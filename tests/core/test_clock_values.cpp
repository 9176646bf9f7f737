/*
 * Checks how text is read as a number and how a clock moved by hand fires its timers. val() takes
 * the longest leading number and gives 0 when there is none, while valInt() also rounds and limits
 * the result. The clock tests start timers and then move time with advance() or pumpFor(), so they
 * need no real waiting.
 */
#include "core/Clock.h"
#include "core/ValueReading.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(ValueReading, LeadingNumberTable)
{
    struct Case { const char *text; double want; } cases[] = {
        {"", 0}, {"abc", 0}, {"42", 42}, {" 4 2 ", 42}, {"\t-3.5x", -3.5}, {"+7", 7},
        {"1.2.3", 1.2}, {"12abc34", 12}, {"1e3", 1000}, {"2E-1", 0.2}, {"1e", 1},
        {"\n10\n", 10}, {"-", 0}, {".5", 0.5}, {"3,5", 3},
        // hexadecimal and octal whole numbers
        {"&H10", 16}, {"&HFF", 255}, {"&hff", 255}, {"&O17", 15}, {"& H 1 0", 16},
        {"&H", 0}, {"&O19", 1}, {"&HZ", 0}, {"&X1", 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(val(QString::fromUtf8(c.text)), c.want) << c.text;
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A number too large for an
    // int is held at the limit and does not wrap.
    EXPECT_EQ(valInt(QStringLiteral("2.5")), 2);
    EXPECT_EQ(valInt(QStringLiteral("3.5")), 4);
    EXPECT_EQ(valInt(QStringLiteral("99999999999")), std::numeric_limits<int>::max());
}

TEST(ManualClock, FiresTimersInOrderAndWaitsAdvanceTime)
{
    ManualClock clock;
    const QDateTime t0 = clock.now();
    std::vector<QString> fired;
    auto a = clock.makeTimer([&] { fired.push_back(QStringLiteral("a@") + QString::number(t0.msecsTo(clock.now()))); });
    auto b = clock.makeTimer([&] { fired.push_back(QStringLiteral("b@") + QString::number(t0.msecsTo(clock.now()))); });
    a->start(1000);
    b->start(1500);
    clock.advance(3000);
    // Timers repeat, and now() inside a callback is the due time, not the end of the advance. At
    // 3000 both are due and a, started first, fires first.
    EXPECT_EQ(fired, (std::vector<QString>{"a@1000", "b@1500", "a@2000", "a@3000", "b@3000"}));
    a->stop();
    fired.clear();
    clock.pumpFor(1500);
    // Waiting from 3000 to 4500 reaches b's next turn; the stopped a stays silent.
    EXPECT_EQ(fired, (std::vector<QString>{"b@4500"}));
    EXPECT_EQ(t0.msecsTo(clock.now()), 4500);
}

TEST(ManualClock, WaitEndsEarlyWhenDone)
{
    ManualClock clock;
    const QDateTime t0 = clock.now();
    int ticks = 0;
    auto t = clock.makeTimer([&] { ++ticks; });
    t->start(100);
    clock.pumpFor(10000, [&] { return ticks >= 3; });
    EXPECT_EQ(ticks, 3);
    // The third tick falls at 300 ms; the bound leaves one more period of slack, far below the
    // 10000 asked for.
    EXPECT_LE(t0.msecsTo(clock.now()), 400);
}
