# cmake -DCLI=harmel-cli -DPLUGIN=Harmel.so -DOUTPUT=moduleinfo.json -P ModuleInfo.cmake
# Writes the VST3 moduleinfo.json of the built binary; fails the build when the binary cannot tell.
execute_process(COMMAND ${CLI} inspect --moduleinfo ${PLUGIN}
  OUTPUT_FILE ${OUTPUT}.tmp
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "harmel-cli inspect --moduleinfo ${PLUGIN} failed (${result})")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
