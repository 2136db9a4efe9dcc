# Configuring the project without the web client's build fails with a message
# that says how to make it, instead of embedding something else.
#
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... -DCC=... -P web_build_required_test.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/web")
file(WRITE "${WORK_DIR}/web/index.html" "<!doctype html>")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G Ninja
          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC} -DCORVANTIS_BUILD_TESTS=OFF
          -DCORVANTIS_WEB_DIR=${WORK_DIR}/web
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
file(REMOVE_RECURSE "${WORK_DIR}")
if(status EQUAL 0)
  message(FATAL_ERROR "configuring without the web build succeeded:\n${out}")
endif()
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
set(expected "The web client's build is missing in ${WORK_DIR}/web (/vendor/xterm.js, /vendor/xterm.css, /app.js, /styles.css, /vendor/addon-fit.js). Run `npm run build`")
string(FIND "${flat}" "${expected}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "configuring without the web build failed without the expected message:\n${out}")
endif()
message(STATUS "ok: ${expected}")
