# Ctrl-C in a Windows console, under Wine (cmake -P): the child (tests/support/ctrl_c_child_main.cpp)
# must end with STATUS_CONTROL_C_EXIT and leave its file whole, with no temporary file. With
# -DWAIT=ON, as in a window of its own, it must first wait for the Enter typed some seconds later.
#   cmake -DWINE=... -DCHILD=... -DFOLDER=... [-DWAIT=ON] -P windows_ctrl_c_check.cmake
# Wine gives a program a console only on a terminal: `script` runs it in a pseudo-terminal.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER})
set(enter_after 6)
string(TIMESTAMP started "%s")
if(WAIT)
  # What is typed into script's standard input reaches the child's console.
  execute_process(
    COMMAND sh -c "sleep ${enter_after}; printf '\\r'"
    COMMAND script -qec "WINEDEBUG=-all '${WINE}' '${CHILD}' '${FOLDER}' wait" /dev/null
    RESULT_VARIABLE status OUTPUT_VARIABLE shown ERROR_QUIET TIMEOUT 120)
else()
  execute_process(
    COMMAND script -qec "WINEDEBUG=-all '${WINE}' '${CHILD}' '${FOLDER}'" /dev/null
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
endif()
string(TIMESTAMP ended "%s")
math(EXPR took "${ended} - ${started}")
if(WAIT AND took LESS enter_after)
  message(FATAL_ERROR "the child ended after ${took} s, before Enter was typed")
endif()
if(WAIT AND NOT shown MATCHES "按回车键关闭窗口")
  message(FATAL_ERROR "the child did not ask for Enter: '${shown}'")
endif()
# Wine hands Linux the low byte of 0xC000013A.
if(NOT status EQUAL 58)
  message(FATAL_ERROR "the child ended with status ${status}, not 58 (0xC000013A)")
endif()
file(GLOB left RELATIVE ${FOLDER} ${FOLDER}/* ${FOLDER}/.*)
if(NOT left STREQUAL "a.txt")
  message(FATAL_ERROR "the folder holds '${left}', not a.txt alone")
endif()
file(SIZE ${FOLDER}/a.txt size)
if(NOT size EQUAL 8388608)
  message(FATAL_ERROR "a.txt holds ${size} bytes, not 8 MiB")
endif()
file(REMOVE_RECURSE ${FOLDER})
