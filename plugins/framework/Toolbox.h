// The contract between a plug-in and its hosts (daemon and manager).
//
// A plug-in library offers one script command through a Toolbox object.
// Hosts create one object per call (listing, Setup or Execute), drive it
// through the members below, in this order and under these names, and
// release it. The state behind the objects (module data) lives once per
// loaded library and outlives the objects.
#pragma once

#include "core/ParamLanguage.h"

#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <memory>
#include <stdexcept>

namespace corvane::plugin {

class ObjectRegistry;

// One result slot for a script variable.
struct VarType {
    bool Use = false; // the plug-in produced a value for this slot
    QString Value;
    bool operator==(const VarType &) const = default;
};

// One command offered by a plug-in.
struct ModType {
    QString Name; // compared without regard to case
    QString IconLarge;
    QString IconSmall;
    QString Cat; // "File", "Tools", "Windows" or "Network"
    QString CatIconLarge;
    QString CatIconSmall;
    // How the command reads its parameters, so that the host quotes values it
    // substitutes into them; parameters not listed are plain text.
    corvane::ParamLanguages ParamLanguages;
    bool operator==(const ModType &) const = default;
};

// One message the plug-in could not hand to the daemon at once.
struct MessageType {
    QString Timestamp; // "dd-MMM-yyyy hh:mm.ss", the plug-in's local time
    QString Message;
    int Mtype = 0; // 0 information, 1 warning, 2 error
    bool operator==(const MessageType &) const = default;
};

// Raised to the host by a member called out of range (an index outside the
// filled lists, a dialog position beyond the 16-bit range).
class ToolboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The members of a Toolbox object, in their order. Parameter arrays passed
// to Setup and Execute hold index 0 (unused) to 30: parameter k at index k.
class Toolbox {
public:
    virtual ~Toolbox() = default;

    virtual QString gInfo() const = 0;
    virtual void setGInfo(const QString &value) = 0;
    virtual QString gAuthor() const = 0;
    virtual void setGAuthor(const QString &value) = 0;
    virtual void init() = 0;
    virtual void setLeft(int twips) = 0; // write only
    virtual void setTop(int twips) = 0;  // write only
    virtual void setAutoLog(bool on) = 0; // write only
    virtual QString info() const = 0;
    virtual QString author() const = 0;
    virtual bool error() const = 0;
    virtual QString version() const = 0;
    virtual int messageCount() const = 0;
    virtual MessageType message(int index) const = 0;  // 0..messageCount()-1
    virtual int moduleCount() const = 0;
    virtual ModType moduleInfo(int index) const = 0;   // 1..moduleCount()
    virtual int dataCount() const = 0;
    virtual QString data(int index) const = 0;         // 1..dataCount()
    virtual VarType localVar(int index) const = 0;     // 0..15
    virtual VarType globalVar(int index) const = 0;    // 0..15
    virtual void setLocalConstants(const QStringList &value) = 0;  // value[1..15]
    virtual void setGlobalConstants(const QStringList &value) = 0; // value[1..15]
    virtual void setup(const QString &module, const QStringList &data) = 0;
    virtual void execute(const QString &module, const QStringList &data) = 0;
};

// The root object of every plug-in library: makes one new Toolbox per call.
// The host hands its object registry (where "corvd.IPCdaemon" and
// "corvd.HostEvents" may be found) to the library before it creates any
// object; null means none.
class ToolboxFactory {
public:
    virtual ~ToolboxFactory() = default;
    virtual void attachRegistry(ObjectRegistry *registry) = 0;
    virtual std::unique_ptr<Toolbox> createToolbox() = 0;
};

} // namespace corvane::plugin

#define CORVANE_TOOLBOX_FACTORY_IID "org.corvane.ToolboxFactory/1"
Q_DECLARE_INTERFACE(corvane::plugin::ToolboxFactory, CORVANE_TOOLBOX_FACTORY_IID)
