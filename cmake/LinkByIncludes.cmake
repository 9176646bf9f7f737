# Tests and benchmarks link the project libraries whose headers they
# include, and nothing else: a test of a plug-in does not wait for (or
# relink after) the daemon engine, and a new test file needs no list.
#
# corvane_index_libraries(dir) learns the headers of every static library
# defined at or below `dir`: "daemon/Engine.h" stands for corvd_engine, and
# a header in a folder its library exports (a plug-in's "FolderMirror.h")
# stands for it by its bare name too. Call it once the libraries exist.
#
# corvane_link_by_includes(target [PUBLIC] files...) links `target` with
# the libraries named by the quoted includes of `files` (PUBLIC: passed on
# to what links `target`, as a support library's headers need), following
# headers that belong to no library (a test's own fixture headers) to what
# they include.
# <X11/...> includes add X11 where the caller found it.

function(corvane_index_libraries dir)
  corvane_targets_below(_targets ${dir} "^STATIC_LIBRARY$")
  foreach(t ${_targets})
    get_target_property(_srcs ${t} SOURCES)
    get_target_property(_srcdir ${t} SOURCE_DIR)
    get_target_property(_incs ${t} INCLUDE_DIRECTORIES)
    foreach(s ${_srcs})
      if(NOT s MATCHES "\\.h$")
        continue()
      endif()
      get_filename_component(s ${s} ABSOLUTE BASE_DIR ${_srcdir})
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${s})
      set_property(GLOBAL PROPERTY "corvane_header:${_rel}" ${t})
      get_filename_component(_hdir ${s} DIRECTORY)
      if(_hdir IN_LIST _incs)
        get_filename_component(_name ${s} NAME)
        set_property(GLOBAL APPEND PROPERTY "corvane_header_name:${_name}" ${t})
      endif()
    endforeach()
  endforeach()
endfunction()

# corvane_included_libraries(out files...) sets `out` to those libraries.
function(corvane_included_libraries out)
  set(_queue ${ARGN})
  set(_seen)
  set(_libs)
  while(_queue)
    list(POP_FRONT _queue f)
    if(f IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${f})
    # A file that names a header changes what its program links: CMake
    # looks again when it is edited.
    set_property(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    get_filename_component(_dir ${f} DIRECTORY)
    file(STRINGS ${f} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(_line ${_lines})
      if(_line MATCHES "<X11/")
        if(TARGET X11::X11)
          list(APPEND _libs X11::X11)
        endif()
        continue()
      endif()
      if(NOT _line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(_inc ${CMAKE_MATCH_1})
      set(_found)
      foreach(_base ${_dir} ${CMAKE_SOURCE_DIR})
        if(EXISTS ${_base}/${_inc} AND NOT IS_DIRECTORY ${_base}/${_inc})
          get_filename_component(_found ${_base}/${_inc} ABSOLUTE)
          break()
        endif()
      endforeach()
      if(_found)
        file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_found})
        get_property(_lib GLOBAL PROPERTY "corvane_header:${_rel}")
        if(_lib)
          list(APPEND _libs ${_lib})
        else()
          list(APPEND _queue ${_found})
        endif()
      else()
        get_filename_component(_name ${_inc} NAME)
        get_property(_lib GLOBAL PROPERTY "corvane_header_name:${_name}")
        list(APPEND _libs ${_lib})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES _libs)
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()

function(corvane_link_by_includes target)
  set(_scope PRIVATE)
  set(_files ${ARGN})
  if(ARGV1 STREQUAL "PUBLIC")
    set(_scope PUBLIC)
    list(POP_FRONT _files)
  endif()
  corvane_included_libraries(_libs ${_files})
  list(REMOVE_ITEM _libs ${target})
  if(_libs)
    target_link_libraries(${target} ${_scope} ${_libs})
  endif()
endfunction()
