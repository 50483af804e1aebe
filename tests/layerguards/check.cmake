# The layerguards test (cmake -P): builds the fixture in this folder once without a violation, which must
# succeed, and once with each violation, which must fail by the check meant for it (its message), not by
# chance. FIXTURE, MODULE (src/layers.cmake), WORK (a folder of the test's own) and GENERATOR are given.
# One build folder for all, so that the compiler is looked at once; each build starts clean.
cmake_policy(SET CMP0007 NEW)
set(_expected
  "none" "-"
  "link" "undefined reference to `highValue"
  "include" "kw_low includes by a path that climbs out of its folder"
  "upward" "kw_low links kw_high, a layer above it")
set(_failed)
file(REMOVE_RECURSE ${WORK})
while(_expected)
  list(POP_FRONT _expected _violation _message)
  set(_dir ${WORK})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${_dir} -G ${GENERATOR} -DVIOLATION=${_violation}
            -DKW_LAYER_MODULE=${MODULE}
    RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
  if(_result EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${_dir} --clean-first
                    RESULT_VARIABLE _result OUTPUT_VARIABLE _built ERROR_VARIABLE _built)
    string(APPEND _output "${_built}")
  endif()
  if(_message STREQUAL "-")
    if(NOT _result EQUAL 0)
      list(APPEND _failed "the fixture without a violation did not build:\n${_output}")
    endif()
  elseif(_result EQUAL 0)
    list(APPEND _failed "the fixture with violation '${_violation}' built")
  else()
    string(FIND "${_output}" "${_message}" _at)
    if(_at LESS 0)
      list(APPEND _failed "violation '${_violation}' failed, but not with \"${_message}\":\n${_output}")
    endif()
  endif()
  message(STATUS "${_violation}: ${_result}")
endwhile()
if(_failed)
  list(JOIN _failed "\n" _text)
  message(FATAL_ERROR "${_text}")
endif()
