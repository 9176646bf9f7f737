# Precompiled headers: one set per kind of target, compiled once by the
# first target of its kind and reused by the others (REUSE_FROM). Kinds
# differ in the Qt modules they see and, for the tests, in optimisation
# (a reused header must have been built with the same code generation):
#   core     targets on Qt Core (core, platform, the daemon engine, ...)
#   widgets  targets on Qt Widgets (common, the plug-ins, the manager, ...)
#   tests    test programs and their support (Qt Widgets, QtTest, GoogleTest)
# -DCORVANE_PCH=OFF builds without them, to find a source that forgot an
# include of its own.
option(CORVANE_PCH "Precompile the Qt, Widgets and test-framework headers" ON)

set(CORVANE_PCH_core
    <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QLocale> <QMap> <QObject>
    <QRegularExpression> <QString> <QStringList> <QTimer>
    <algorithm> <array> <functional> <map> <memory> <optional> <string> <vector>)
set(CORVANE_PCH_widgets ${CORVANE_PCH_core}
    <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFormLayout> <QGridLayout> <QGroupBox> <QHBoxLayout>
    <QLabel> <QLineEdit> <QMenu> <QPointer> <QPushButton> <QStyle> <QVBoxLayout> <QWidget>)
set(CORVANE_PCH_tests ${CORVANE_PCH_widgets}
    <QProcess> <QTemporaryDir> <QTest> <QUdpSocket> <gtest/gtest.h>)

# Gives `target` the precompiled headers of `kind`.
function(corvane_precompile target kind)
  if(NOT CORVANE_PCH)
    return()
  endif()
  get_property(_donor GLOBAL PROPERTY corvane_pch_donor_${kind})
  if(_donor)
    target_precompile_headers(${target} REUSE_FROM ${_donor})
  else()
    target_precompile_headers(${target} PRIVATE ${CORVANE_PCH_${kind}})
    set_property(GLOBAL PROPERTY corvane_pch_donor_${kind} ${target})
  endif()
endfunction()

# True in `out` when a source of `target` includes a GLib-based header:
# GLib names members `signals`, which Qt's keywords in the shared set would
# turn into `public`, and its -pthread makes a shared set unusable.
function(_corvane_uses_glib target out)
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_srcdir ${target} SOURCE_DIR)
  foreach(s ${_srcs})
    get_filename_component(s ${s} ABSOLUTE BASE_DIR ${_srcdir})
    if(EXISTS ${s})
      file(STRINGS ${s} _hit REGEX "#[ \t]*include[ \t]*<(glib|gio/|gmime|libgcab)" LIMIT_COUNT 1)
      if(_hit)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# Gives every library and program defined at or below `dir` (the plug-in
# modules with their generated root too) the set of its kind. Qt asks for
# position-independent code everywhere, so programs and libraries share.
function(corvane_precompile_tree dir)
  corvane_targets_below(_targets ${dir} "^(STATIC_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
  foreach(t ${_targets})
    _corvane_uses_glib(${t} _glib)
    if(_glib)
      # Nor may a unity batch put Qt's keywords before GLib's headers.
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
      continue()
    endif()
    get_target_property(_links ${t} LINK_LIBRARIES)
    corvane_passes_on(_widgets Qt6::Widgets ${_links})
    corvane_passes_on(_core Qt6::Core ${_links})
    if(_widgets)
      corvane_precompile(${t} widgets)
    elseif(_core)
      corvane_precompile(${t} core)
    endif()
  endforeach()
endfunction()
