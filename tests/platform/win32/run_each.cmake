# Runs each program given after the script's name and fails if any of them fails.
# cmake -P run_each.cmake PROGRAM...
set(failed "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE 3 ${last})
  set(program "${CMAKE_ARGV${index}}")
  execute_process(COMMAND "${program}" --gtest_brief=1 RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND failed "${program}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "failed: ${failed}")
endif()
