# The Windows programs of cmake/windows_programs.txt, each a console program that needs no DLL
# beyond the system's own, carrying a version resource and a manifest with its execution level.

include(${CMAKE_CURRENT_LIST_DIR}/system_macro_undefs.cmake)
enable_language(RC)

# dev/package_windows.sh asks the compiler which runtime parts it linked, for their licences.
set(ZURREG_CXX_COMPILER ${CMAKE_CXX_COMPILER} CACHE INTERNAL "The compiler of the Windows programs")

set(ZURREG_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
zurreg_write_system_macro_undefs(${PROJECT_SOURCE_DIR}/platform/win32/system_headers.h
                                 ${ZURREG_GENERATED_DIR}/zurreg_system_macro_undefs.h)

# The forwarding layer is linked whole, so every system function it calls is an import of
# the binary and the import check sees the entire layer.
file(GLOB ZURREG_WIN32_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win32/*.cpp)
add_library(zurreg_platform_win32 OBJECT ${ZURREG_WIN32_SOURCES})
target_include_directories(zurreg_platform_win32 PRIVATE ${ZURREG_LAYER_INCLUDE_ROOT}/platform
                                                         ${ZURREG_GENERATED_DIR})

# What the version resources say besides the program's own description. The build number, the
# fourth field of the file version, is the number of commits up to the one built, so that two
# builds of one version differ there and one commit always gives the same bytes; 0 outside git,
# and in a shallow clone, whose count would be wrong (build_number in dev/windows_programs.sh
# says the same).
set(ZURREG_COMPANY_NAME "The zurreg developers" CACHE STRING "CompanyName of the Windows programs")
set(ZURREG_LEGAL_COPYRIGHT "Copyright (C) The zurreg developers" CACHE STRING
    "LegalCopyright of the Windows programs")
set(ZURREG_BUILD_NUMBER 0)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --is-shallow-repository
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE shallow
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND shallow STREQUAL "false")
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE ZURREG_BUILD_NUMBER
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    # A new commit configures again, so that a build by hand does not keep an old number.
    execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE branch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(branch_file "")
    if(branch)
      set(branch_file --git-path ${branch})
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path HEAD ${branch_file}
      --git-path packed-refs
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_files
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" git_files "${git_files}")
    foreach(git_file ${git_files})
      get_filename_component(git_file ${git_file} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      if(EXISTS ${git_file})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_file})
      endif()
    endforeach()
  endif()
endif()
if(ZURREG_BUILD_NUMBER GREATER 65535)
  message(FATAL_ERROR "${ZURREG_BUILD_NUMBER} commits do not fit the 16 bits of a file version's field")
endif()

set(ZURREG_PROGRAM_LIST ${PROJECT_SOURCE_DIR}/cmake/windows_programs.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZURREG_PROGRAM_LIST})
file(STRINGS ${ZURREG_PROGRAM_LIST} ZURREG_PROGRAMS REGEX "^[^#]")

# A program missing from the list would ship without its manifest and version resource, and
# one listed but not built would be missing from the release: both stop the configure.
get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
set(unlisted "")
foreach(target ${targets})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    list(APPEND unlisted ${target})
  endif()
endforeach()

foreach(row ${ZURREG_PROGRAMS})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 program)
  if(NOT TARGET ${program})
    message(FATAL_ERROR "cmake/windows_programs.txt lists ${program}, which the build does not define")
  endif()
  list(REMOVE_ITEM unlisted ${program})

  # The names the two templates use: program, description, execution_level.
  list(GET fields 1 description)
  list(GET fields 2 execution_level)
  set(resources ${ZURREG_GENERATED_DIR}/${program})
  configure_file(${PROJECT_SOURCE_DIR}/platform/win32/program.manifest.in
                 ${resources}/${program}.manifest @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/platform/win32/program.rc.in ${resources}/${program}.rc @ONLY)
  set_source_files_properties(${resources}/${program}.rc PROPERTIES
    INCLUDE_DIRECTORIES ${resources}
    OBJECT_DEPENDS ${resources}/${program}.manifest)

  target_sources(${program} PRIVATE ${resources}/${program}.rc)
  target_link_libraries(${program} PRIVATE zurreg_platform_win32 advapi32 ole32 oleaut32 shell32 user32)
  # -static: the C++ runtime, libgcc and the thread library go into the binary.
  target_link_options(${program} PRIVATE -static)
endforeach()
if(unlisted)
  message(FATAL_ERROR "add ${unlisted} to cmake/windows_programs.txt (name|description|execution level)")
endif()
