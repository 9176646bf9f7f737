/*
 * Answers message boxes without opening a window: one class hands the text to a sink or standard
 * error and takes the default answer, the other replays queued answers.
 */
#include "core/MessageBoxes.h"

#include <cstdio>

namespace corvane {

bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    // A variable that is set but empty counts as not set.
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

HeadlessMessageBoxes::HeadlessMessageBoxes(Sink sink)
    : sink_(std::move(sink))
{
}

BoxAnswer HeadlessMessageBoxes::show(const BoxRequest &request)
{
    // The sink is tested first because calling an empty std::function throws.
    if (sink_ && sink_(request))
        return request.defaultAnswer;
    QString text = request.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray out = (request.title.isEmpty() ? text : request.title + QStringLiteral(": ") + text).toUtf8();
    std::fprintf(stderr, "%s\n", out.constData());
    std::fflush(stderr);
    return request.defaultAnswer;
}

BoxAnswer ScriptedMessageBoxes::show(const BoxRequest &request)
{
    shown.push_back(request);
    if (answers.empty())
        return request.defaultAnswer;
    const BoxAnswer a = answers.front();
    answers.erase(answers.begin());
    return a;
}

} // namespace corvane
