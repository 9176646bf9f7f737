// The line reader's refusals: each says why and what to write instead, and
// what a line writes in its arguments is put in once, never read again.
#include "core/ShellRefusals.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corvane;

TEST(ShellRefusals, EachSaysWhyAndWhatToWriteInstead)
{
    for (int k = 0; k <= int(Reason::WrittenAndRun); ++k) {
        SCOPED_TRACE(k);
        const Refusal r = refusal(Reason(k), {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                                              QStringLiteral("A4"), QStringLiteral("A5")});
        EXPECT_FALSE(r.why.isEmpty());
        EXPECT_FALSE(r.fix.isEmpty());
        EXPECT_FALSE(QRegularExpression(QStringLiteral("%[1-9]")).match(r.why + r.fix).hasMatch())
            << r.why.toStdString() << " / " << r.fix.toStdString();
    }
    // An argument holding "%2" stays as written.
    const Refusal r = refusal(Reason::UnmodelledOption, {QStringLiteral("tar"), QStringLiteral("--x=%1%2")});
    EXPECT_EQ(r.message(QStringLiteral("<FileName>")).toStdString(),
              "The value of <FileName> stands in a line where tar has the option --x=%1%2, which the line reader "
              "does not model and which could decide what it runs. Write tar without that option, or hand the value "
              "to a script: sh -c '… \"$1\" …' sh <FileName>");
}
