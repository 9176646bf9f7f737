// AssignValue: computes a value with one of twenty-two functions and hands
// it back to the running Dirwatcher as a local or global variable.
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugins::assignvalue {

using namespace corvane::plugin;

// Parameters: 1 scope ("GLOBAL" in any case: a global variable, else a
// local one), 2 variable number 1..15, 3 function name (any case),
// 4..6 Data1..Data3.
class AssignValueCommand : public Command {
public:
    Identity identity() const override;
    void work(Work &w, const QStringList &data) override;
    std::optional<QStringList> setup(const SetupContext &context, const QStringList &data) override;
};

// The function names in the order the dialog lists them.
const QStringList &functionNames();

// The leading number of a field: blanks, tabs and line feeds skipped, a
// decimal number with an optional exponent ("E" or "D"), or a whole number
// after "&H" (hexadecimal) or "&O" (octal); 0 when there is none. A number
// beyond double precision throws RunError ("Overflow").
double leadingNumber(const QString &text);

// The domain controller of a DNS domain (the machine's own domain when
// domain is blank): the host named by its "_ldap._tcp.dc._msdcs" service
// record, without its domain part. Empty when none is found.
QString domainControllerName(const QString &domain);

// Where the printer name starts in a print-job header file.
inline constexpr int kPrinterNameOffset = 120;

} // namespace corvane::plugins::assignvalue
