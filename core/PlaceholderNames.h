// The placeholder tokens that parameter texts may hold, grouped as the
// picker menu offers them. The daemon's substitution gives them their values.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace corvane {

// Constants and variables come in fifteen numbered slots: "<LC1>".."<LC15>".
constexpr int kPlaceholderSlots = 15;

struct PlaceholderToken {
    const char *itemName; // the menu item that offers it
    const char *token;    // the text inserted, e.g. "<FileName>"
};

struct PlaceholderGroup {
    const char *menuName; // e.g. "mnuVariablesFile"
    const char *caption;  // e.g. "File"
    std::vector<PlaceholderToken> tokens;
};

// The fixed (unnumbered) tokens in menu order: File, Directory, FileInfo,
// then Date and Time.
const std::vector<PlaceholderGroup> &fileGroups();
const std::vector<PlaceholderGroup> &dateTimeGroups();

// The numbered token of a slot: kind "LC", "LV", "GC" or "GV", n = 1..15.
QString slotToken(const QString &kind, int n);

} // namespace corvane
