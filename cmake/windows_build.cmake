# The Windows tools: zurreg.exe, zurunreg.exe and zurcheck.exe, each a console program that
# needs no DLL beyond the system's own, carrying its manifest: zurreg and zurunreg ask for
# administrator rights, zurcheck (which only reads the registry) for none.

include(${CMAKE_CURRENT_LIST_DIR}/system_macro_undefs.cmake)
enable_language(RC)

set(ZURREG_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
zurreg_write_system_macro_undefs(${PROJECT_SOURCE_DIR}/platform/win32/system_headers.h
                                 ${ZURREG_GENERATED_DIR}/zurreg_system_macro_undefs.h)

# The forwarding layer is linked whole, so every system function it calls is an import of
# the binary and the import check sees the entire layer.
file(GLOB ZURREG_WIN32_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win32/*.cpp)
add_library(zurreg_platform_win32 OBJECT ${ZURREG_WIN32_SOURCES})
target_include_directories(zurreg_platform_win32 PRIVATE ${ZURREG_LAYER_INCLUDE_ROOT}/platform
                                                         ${ZURREG_GENERATED_DIR})

foreach(manifest zurreg zurcheck)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/win32/${manifest}.rc PROPERTIES
    INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/platform/win32
    OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win32/${manifest}.manifest)
endforeach()
target_sources(zurreg PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/zurreg.rc)
target_sources(zurunreg PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/zurreg.rc)
target_sources(zurcheck PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/zurcheck.rc)
foreach(tool zurreg zurunreg zurcheck)
  target_link_libraries(${tool} PRIVATE zurreg_platform_win32 advapi32 ole32 oleaut32 user32)
  # -static: the C++ runtime, libgcc and the thread library go into the binary.
  target_link_options(${tool} PRIVATE -static)
endforeach()
