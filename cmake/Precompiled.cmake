# Precompiled headers: one set per kind of target, compiled once by the
# first target of its kind and reused by the others (REUSE_FROM). A reused
# header must be built with the same code-generation flags, so the kinds
# follow those and the Qt modules a target sees:
#   core     libraries on Qt Core (core, platform, the daemon engine, ...)
#   widgets  libraries on Qt Widgets (common, the plug-ins, the manager, ...)
#   tests    test programs (Qt Widgets, QtTest and GoogleTest)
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

# True in `out` when `target` sees the headers of the Qt module `module`
# (it links it, or a library it links passes it on).
function(_corvane_sees target module out)
  get_target_property(_queue ${target} LINK_LIBRARIES)
  set(_seen)
  while(_queue)
    list(POP_FRONT _queue _lib)
    if(_lib STREQUAL "Qt6::${module}" OR _lib STREQUAL "Qt::${module}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(_lib IN_LIST _seen OR NOT TARGET ${_lib})
      continue()
    endif()
    list(APPEND _seen ${_lib})
    get_target_property(_imported ${_lib} IMPORTED)
    if(NOT _imported)
      get_target_property(_next ${_lib} INTERFACE_LINK_LIBRARIES)
      if(_next)
        # A static library's private links reach the program, not the compiler.
        list(FILTER _next EXCLUDE REGEX "^\\$<LINK_ONLY:")
        list(APPEND _queue ${_next})
      endif()
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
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

# Gives every library defined at or below `dir` (static, and the plug-in
# modules with their generated root) the set of its kind.
function(corvane_precompile_libraries dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${_targets})
    get_target_property(_type ${t} TYPE)
    if(NOT _type MATCHES "^(STATIC|MODULE)_LIBRARY$")
      continue()
    endif()
    _corvane_uses_glib(${t} _glib)
    if(_glib)
      # Nor may a unity batch put Qt's keywords before GLib's headers.
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
      continue()
    endif()
    _corvane_sees(${t} Widgets _widgets)
    _corvane_sees(${t} Core _core)
    if(_widgets)
      corvane_precompile(${t} widgets)
    elseif(_core)
      corvane_precompile(${t} core)
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${_subdirs})
    corvane_precompile_libraries(${d})
  endforeach()
endfunction()
