# cv_layer(NAME [DIR dir] [DEPS targets...] [TEST_DEPS targets...] [EXCLUDE regex])
#
# One static library per layer folder, made from every *.cc directly in the
# folder except the *_test.cc files, which form the layer's test binary
# `<NAME>_tests`. Files are globbed so that adding a module is adding a file.
# Subfolders (platform backends) are added by the layer's own CMakeLists with
# target_sources.
function(cv_layer name)
  cmake_parse_arguments(L "" "DIR;EXCLUDE" "DEPS;TEST_DEPS" ${ARGN})
  if(NOT L_DIR)
    set(L_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  file(GLOB all_sources CONFIGURE_DEPENDS "${L_DIR}/*.cc")
  set(lib_sources "")
  set(test_sources "")
  foreach(src IN LISTS all_sources)
    if(L_EXCLUDE AND src MATCHES "${L_EXCLUDE}")
      continue()
    endif()
    if(src MATCHES "_test\\.cc$")
      list(APPEND test_sources "${src}")
    else()
      list(APPEND lib_sources "${src}")
    endif()
  endforeach()
  if(lib_sources)
    add_library(cv_${name} STATIC ${lib_sources})
    set(scope PUBLIC)
  else()
    # A layer that is all headers so far.
    add_library(cv_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(cv_${name} ${scope} "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}")
  target_link_libraries(cv_${name} ${scope} ${L_DEPS})
  if(CORVANTIS_BUILD_TESTS AND test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE cv_${name} ${L_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# cv_desktop_test(NAME target [ENV VAR=value...])
#
# A test binary that needs a real window: run under its own virtual display
# and session bus, one after the other with other desktop tests.
function(cv_desktop_test name target)
  cmake_parse_arguments(T "" "" "ENV" ${ARGN})
  find_program(XVFB_RUN xvfb-run REQUIRED)
  find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
  add_test(NAME ${name}
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" ${DBUS_RUN_SESSION} -- $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES LABELS desktop RUN_SERIAL TRUE TIMEOUT 300
                       ENVIRONMENT "${T_ENV}")
endfunction()
