# varnolt_discover_gtests(<target> LABELS <label>...)
# Registers a GoogleTest program's cases with CTest and gives every case the labels.
# gtest_discover_tests flattens a list-valued property (LABELS "unit;engine" would arrive as
# "unit" alone), so the labels are set by a file CTest reads after the discovered tests.
function(varnolt_discover_gtests target)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  gtest_discover_tests(${target} TEST_LIST ${target}_discovered DISCOVERY_TIMEOUT 60)
  set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${labels_file}
    "if(${target}_discovered)\n"
    "  set_tests_properties(\${${target}_discovered} PROPERTIES LABELS \"${ARG_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
endfunction()
