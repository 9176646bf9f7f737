// Which log a line belongs to.
#pragma once

namespace corvd {

enum class LogKind {
    System,     // the daemon's own log: "[SYS] " in the message bar, no Dirwatcher
    Dirwatcher, // the log of the Dirwatcher being worked on
};

} // namespace corvd
