// Numbers and times read from texts: val() and the readings built on it, the
// index of a remote record, numbers as the file and the plug-ins write them,
// and the time texts of schedules. A number written and read back must be
// written the same again; a moment as schedules write it must read back as
// that moment.
#include "FuzzSupport.h"

#include "core/ConfigFormat.h"
#include "core/Protocol.h"
#include "core/ValueReading.h"
#include "daemon/Scheduler.h"
#include "plugins/framework/NumberText.h"

#include <cmath>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    bool tooLarge = false;
    const double v = val(text, &tooLarge);
    FUZZ_CHECK(!std::isnan(v), "val() gives a number");
    FUZZ_CHECK(!tooLarge || v == 0, "a number beyond double range reads as 0");
    valInt(text);
    trimBlanks(text);
    bool truth = false;
    readTruthValue(text, &truth);
    int n = 0;
    if (readInteger(text, kIntegerMin, kIntegerMax, &n))
        FUZZ_CHECK(n >= kIntegerMin && n <= kIntegerMax, "an Integer field stays in its range");
    if (const auto i = proto::readIndex(text, 0))
        FUZZ_CHECK(*i >= 0 && *i <= proto::kMaxRecordIndex, "a record index stays in its range");

    if (std::isfinite(v)) {
        const QString fileNumber = formatConfigNumber(v);
        FUZZ_CHECK(formatConfigNumber(val(fileNumber)) == fileNumber, "a file number reads back as written");
        const QString result = plugin::numberText(v);
        FUZZ_CHECK(plugin::numberText(val(result)) == result, "a result number reads back as written");
    }

    if (const auto t = corvd::Scheduler::parseTimeOfDay(text))
        FUZZ_CHECK(t->isValid(), "a time of day is a valid time");
    if (const auto m = corvd::Scheduler::parseMoment(text)) {
        FUZZ_CHECK(m->isValid(), "a moment is a valid moment");
        const auto again = corvd::Scheduler::parseMoment(corvd::Scheduler::momentText(*m));
        FUZZ_CHECK(again && *again == *m, "a moment as schedules write it reads back");
    }
    corvd::Scheduler::hasDailyShape(text);
    return 0;
}
