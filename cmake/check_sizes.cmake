# Checks that no source file of src/ is longer than MOST_LINES lines: a file that grows past
# it holds more than one concern and is split. Run with -DSOURCE_DIR=<project root>; lists
# every file that is too long and fails when there is one.
set(MOST_LINES 650)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cpp")
set(offences 0)
foreach(source IN LISTS sources)
  file(READ "${SOURCE_DIR}/src/${source}" text)
  # Counted by their line ends (file(STRINGS) would leave out the empty lines).
  string(REGEX MATCHALL "\n" ends "${text}")
  list(LENGTH ends count)
  if(count GREATER MOST_LINES)
    message(SEND_ERROR "src/${source} has ${count} lines, more than ${MOST_LINES}")
    math(EXPR offences "${offences} + 1")
  endif()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} source file(s) longer than ${MOST_LINES} lines")
endif()
message(STATUS "no source file of src/ is longer than ${MOST_LINES} lines")
