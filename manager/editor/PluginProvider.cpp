/*
 * Makes plug-in objects through the shared loader and turns the std exceptions it throws into a
 * null pointer with the reason in the error string, so a caller tests the result and needs no try
 * block.
 */
#include "manager/editor/PluginProvider.h"

namespace corv {

LoaderToolboxProvider::LoaderToolboxProvider(const QString &programFolder, const QString &stateFolder)
    : loader_(corvane::plugin::pluginFolder(programFolder))
{
    loader_.rememberIn(stateFolder, QStringLiteral("corv"));
}

std::unique_ptr<corvane::plugin::Toolbox> LoaderToolboxProvider::create(const QString &progId, QString *error)
{
    try {
        return loader_.create(progId);
    } catch (const corvane::plugin::PluginLoadError &e) {
        if (error)
            *error = e.description();
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    return nullptr;
}

} // namespace corv
