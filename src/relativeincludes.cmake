# Run by the build (cmake -P) over one layer's sources. A relative include that climbs out of a folder
# ("../ui/currentpage.h") reaches headers the layer's include root does not offer, so none is allowed: a
# layer names another's headers as "<layer>/<file>.h". Touches STAMP when every file passes.
string(REPLACE "|" ";" _files "${FILES}")
set(_found)
foreach(_file IN LISTS _files)
  file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.[/\\\\]")
  foreach(_line IN LISTS _lines)
    string(APPEND _found "\n  ${_file}: ${_line}")
  endforeach()
endforeach()
if(_found)
  message(FATAL_ERROR "${LAYER} includes by a path that climbs out of its folder:${_found}")
endif()
file(TOUCH ${STAMP})
