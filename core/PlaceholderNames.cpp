/*
 * Supplies fixed tables that pair menu entry names with the placeholder tokens they stand for,
 * grouped under a titled submenu, and builds numbered tokens in the same angle-bracket form.
 */
#include "core/PlaceholderNames.h"

namespace corvane {

const std::vector<PlaceholderGroup> &fileGroups()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<PlaceholderGroup> groups{
        {"mnuVariablesFile",
         "File",
         {{"mnuVariablesInputPathFileName", "<ScanPathFileName>"},
          {"mnuVariablesFileName", "<FileName>"},
          {"mnuVariablesFileNameExt", "<FileNameExt>"},
          {"mnuFileFileNameNoExt", "<FileNameNoExt>"}}},
        {"mnuDirectory",
         "Directory",
         {{"mnuVariablesInputdir", "<ScanDir>"},
          {"mnuVariablesInputPath", "<ScanPath>"},
          {"mnuVariablesSubDir", "<SubDir>"}}},
        {"mnuFileInfo",
         "FileInfo",
         {{"mnuCommandsFileFileSize", "<FileSize>"},
          {"mnuCommandsFileTimeStamp", "<FileTimeStamp>"},
          {"mnuCommandsTotalFileNumber", "<TotalFileNumber>"},
          {"mnuCommandsCurrentFileNumber", "<CurrentFileNumber>"}}},
    };
    return groups;
}

const std::vector<PlaceholderGroup> &dateTimeGroups()
{
    // Tokens must differ across both groups: "<mm>" belongs to Time, so the Date entry uses
    // "<date_mm>".
    static const std::vector<PlaceholderGroup> groups{
        {"mnuCommandsDate",
         "Date",
         {{"mnuCommandsDateDate", "<dd-mmm-yyyy>"},
          {"mnuCommandsDateDD", "<dd>"},
          {"mnuCommandsDateMMM", "<mmm>"},
          {"mnuCommandsDateMM", "<date_mm>"},
          {"mnuCommandsDateYYYY", "<yyyy>"},
          {"mnuDateYY", "<yy>"},
          {"mnuDateWeek", "<weeknum>"},
          {"mnuDateWeekday", "<dayofweek>"}}},
        {"mnuCommandsTime",
         "Time",
         {{"mnuCommandsTimeTime", "<hh:mm:ss>"},
          {"mnuCommandsTimeHH", "<hh>"},
          {"mnuCommandsTimeMM", "<mm>"},
          {"mnuCommandsTimeSS", "<ss>"}}},
    };
    return groups;
}


QString slotToken(const QString &kind, int n)
{
    // Kind "Slot" with n 3 gives "<Slot3>". The second arg() also scans the inserted kind, so kind
    // must hold no marker such as "%1".
    return QStringLiteral("<%1%2>").arg(kind).arg(n);
}

} // namespace corvane
