# Fails when a program needs Qt's GUI libraries (a command-line tool must run without a display
# stack). Run as a script: cmake -DBINARY=<program> -P CheckNoGuiLibraries.cmake
if(NOT BINARY OR NOT EXISTS "${BINARY}")
  message(FATAL_ERROR "CheckNoGuiLibraries: no program BINARY=${BINARY}")
endif()
execute_process(COMMAND readelf -d "${BINARY}" OUTPUT_VARIABLE dynamic ERROR_VARIABLE why
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf -d ${BINARY} failed: ${why}")
endif()
string(REGEX MATCHALL "Shared library: \\[libQt6(Widgets|Gui)[^]\n]*\\]" gui "${dynamic}")
if(gui)
  list(JOIN gui "\n  " lines)
  message(FATAL_ERROR "${BINARY} needs Qt's GUI libraries:\n  ${lines}")
endif()
message(STATUS "${BINARY}: no Qt GUI library needed")
