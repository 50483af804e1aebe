# The layers and the three checks that keep them apart (src/CMakeLists.txt says how the layers stack). Included
# by src/CMakeLists.txt, and by the fixtures the layerguards test builds to see each check fail
# (tests/layerguards/), so that the checks tried there are these. A caller defines kw_warnings(target) and
# KW_LAYERS (every layer target) before it checks a layer.
set(KW_LAYER_SCRIPTS ${CMAKE_CURRENT_LIST_DIR})

# Headers are included as "<layer>/<file>.h", and each layer reaches its own through an include root of its
# own, <binary dir>/layers/<layer>/, that holds a single link: <layer> → <source dir>/<layer>. That root is
# the layer's PUBLIC include folder, so a target sees the headers of itself and of the layers it links: an
# include of a higher layer's header by that path is not found.
function(kw_add_layer target layer)
  set(_root ${CMAKE_CURRENT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${_root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${layer} ${_root}/${layer} SYMBOLIC)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${_root})
  kw_warnings(${target})
endfunction()

# Configuring fails when a layer links one after it in the list, which runs from the bottom up.
function(kw_refuse_upward_links)
  set(_above ${ARGN})
  foreach(_layer IN LISTS ARGN)
    list(REMOVE_AT _above 0)
    get_target_property(_links ${_layer} LINK_LIBRARIES)
    foreach(_other IN LISTS _above)
      if(_other IN_LIST _links)
        message(FATAL_ERROR "${_layer} links ${_other}, a layer above it")
      endif()
    endforeach()
  endforeach()
endfunction()

# A relative "../<layer>/" path or a Qt module's header named with its folder still gets past the include
# roots, and a static library leaves what it does not define to the program that links it. So each layer
# is linked once more as a shared library that nothing uses, built with everything else: the layer's whole
# archive, linked with --no-undefined against only what the layer declares (and ARGN), its libraries as they
# are and the layers it links as their own such library. So every object of a layer is checked, whether a
# program uses it or not, and a use of a layer above it, or of a library it does not link, is an undefined
# symbol there and fails the build. The executables still link the static libraries. Beside it, a scan of
# the layer's sources (relativeincludes.cmake) fails the build on a relative include that climbs out of a
# folder, even one that uses nothing but a header.
function(kw_check_layer layer)
  set(_check_dir ${CMAKE_CURRENT_BINARY_DIR}/layercheck)
  set(_check_source ${_check_dir}/layercheck.cpp)
  file(CONFIGURE OUTPUT ${_check_source}
       CONTENT "// Generated: a layer's whole archive makes up this library (src/layers.cmake).\n")
  set(_check ${layer}_linkcheck)
  add_library(${_check} SHARED ${_check_source})
  get_target_property(_links ${layer} LINK_LIBRARIES)
  if(NOT _links)
    set(_links)
  endif()
  set(_deps)
  foreach(_link IN LISTS _links)
    if(_link IN_LIST KW_LAYERS)
      list(APPEND _deps ${_link}_linkcheck)
    else()
      list(APPEND _deps ${_link})
    endif()
  endforeach()
  target_link_libraries(${_check} PRIVATE
    -Wl,--whole-archive $<TARGET_FILE:${layer}> -Wl,--no-whole-archive ${ARGN} ${_deps})
  target_link_options(${_check} PRIVATE -Wl,--no-undefined)
  add_dependencies(${_check} ${layer})
  set_target_properties(${_check} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${_check_dir} AUTOMOC OFF AUTOUIC OFF
                        LINK_DEPENDS $<TARGET_FILE:${layer}>)
  kw_warnings(${_check})
  # The layer's own sources include no header by a path that climbs out of a folder.
  get_target_property(_sources ${layer} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.(cpp|h)$")
  list(TRANSFORM _sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  list(JOIN _sources "|" _files)
  set(_stamp ${_check_dir}/${layer}.includes)
  add_custom_command(OUTPUT ${_stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${layer} -DFILES=${_files} -DSTAMP=${_stamp}
            -P ${KW_LAYER_SCRIPTS}/relativeincludes.cmake
    DEPENDS ${_sources} ${KW_LAYER_SCRIPTS}/relativeincludes.cmake VERBATIM)
  add_custom_target(${layer}_includes DEPENDS ${_stamp})
  add_dependencies(${_check} ${layer}_includes)
endfunction()
