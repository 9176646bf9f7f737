# What the build files ask of the targets already defined.

# Sets `out` to the targets at or below the folder `dir` whose type (for
# example STATIC_LIBRARY) matches the regular expression `types`.
function(corvane_targets_below out dir types)
  set(_found)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${_targets})
    get_target_property(_type ${t} TYPE)
    if(_type MATCHES "${types}")
      list(APPEND _found ${t})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d ${_subdirs})
    corvane_targets_below(_below ${d} "${types}")
    list(APPEND _found ${_below})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# True in `out` when one of `libs` is `wanted` or passes it on to what
# links it (a public link, followed through the project's libraries): its
# headers are then seen, and it is linked.
function(corvane_passes_on out wanted)
  set(_queue ${ARGN})
  set(_seen)
  while(_queue)
    list(POP_FRONT _queue _lib)
    if(_lib STREQUAL wanted)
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
