// Boxes without a display: their text reaches the terminal exactly once.
#include "core/MessageBoxes.h"

#include <gtest/gtest.h>

using namespace corvane;

// Shows the same box twice, with a sink that first returns false and then true, and checks that
// stderr carries the text just when the sink reports no echo.
TEST(HeadlessMessageBoxes, TextReachesTheTerminalOnce)
{
    BoxRequest box;
    box.title = QStringLiteral("Corvane Daemon");
    // The CR LF pair is deliberate: the expected stderr text has a bare line feed there, so a
    // carriage return left in fails the comparison.
    box.text = QStringLiteral("first line\r\nsecond line");
    box.defaultAnswer = BoxAnswer::No;
    for (const bool echoedByLog : {false, true}) {
        int sunk = 0;
        HeadlessMessageBoxes boxes([&](const BoxRequest &) {
            ++sunk;
            return echoedByLog;
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(boxes.show(box), BoxAnswer::No);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sunk, 1);
        EXPECT_EQ(err, echoedByLog ? "" : "Corvane Daemon: first line\nsecond line\n") << echoedByLog;
    }
}
