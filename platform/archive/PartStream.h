// GIO faces of a PartFile, for libgcab: it writes a cabinet being packed
// through a GOutputStream and what it unpacks through the GFile of a
// folder. Both lead to the PartFile's own descriptor, so that write-back
// of its data starts while gcab is still at work.
#pragma once

#include <gio/gio.h>

namespace corvane::archive::detail {

class PartFile;

// A seekable stream that writes to part, which outlives it. Closing the
// stream leaves part open.
GOutputStream *newPartStream(PartFile *part);

// The folder at path, for gcab_cabinet_extract, in which the one file
// named name is written to part; every other name is refused.
GFile *newPartFolder(const char *path, const char *name, PartFile *part);

} // namespace corvane::archive::detail
