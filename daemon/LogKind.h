// Which log a line belongs to: the daemon's own, or the log of one
// Dirwatcher, named by its index. Whoever writes a line names its
// Dirwatcher (a script run, the scan of a firing): the log holds no notion
// of a Dirwatcher being worked on.
#pragma once

namespace corvd {

class LogKind {
public:
    // The daemon's own log: "[SYS] " in the message bar, no Dirwatcher.
    static const LogKind System;
    // The log of the Dirwatcher at `index`.
    static constexpr LogKind dirwatcher(int index) { return LogKind(true, index); }

    constexpr bool isDirwatcher() const { return dirwatcher_; }
    constexpr int index() const { return index_; } // -1 for the system log
    constexpr bool operator==(const LogKind &) const = default;

private:
    constexpr LogKind(bool dirwatcher, int index) : dirwatcher_(dirwatcher), index_(index) {}
    bool dirwatcher_;
    int index_;
};

inline constexpr LogKind LogKind::System{false, -1};

} // namespace corvd
