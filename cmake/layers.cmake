# The tool's folders are layers, each a library of its own that may use only the layers below
# it: registration -> engine -> registry -> platform, with common beside the engine (used by
# the engine and the registration run, itself using only the platform). Every include names
# its folder ("engine/tokens.h"), and a layer's include path holds only its own folder and
# those of the layers it uses, so an include that points up or across is a compile error
# ("No such file or directory").
set(ZURREG_LAYERS platform common registry engine registration)  # each after what it uses
set(ZURREG_platform_USES "")
set(ZURREG_common_USES platform)
set(ZURREG_registry_USES platform)
set(ZURREG_engine_USES registry common)
set(ZURREG_registration_USES engine common)

# The platform layer is the only code that differs between operating systems. The
# Windows forwarding layer (platform/win32) goes into the tool by cmake/windows_build.cmake.
# The registry model (platform/registry_model) is standard C++ and goes into both.
# (tests/platform/win32 builds the shared part with the Windows layer on Linux.)
set(ZURREG_PLATFORM_SHARED_PATTERNS platform/*.cpp platform/registry_model/*.cpp)
if(WIN32)
  set(ZURREG_PLATFORM_SOURCE_PATTERNS ${ZURREG_PLATFORM_SHARED_PATTERNS})
else()
  set(ZURREG_PLATFORM_SOURCE_PATTERNS ${ZURREG_PLATFORM_SHARED_PATTERNS} platform/posix/*.cpp)
endif()
file(GLOB ZURREG_platform_SOURCES CONFIGURE_DEPENDS ${ZURREG_PLATFORM_SOURCE_PATTERNS})
foreach(layer common registry engine registration)
  file(GLOB ZURREG_${layer}_SOURCES CONFIGURE_DEPENDS ${layer}/*.cpp)
endforeach()
# zurreg's journal of its changes and zurunreg's giving them back, in a folder of their own.
file(GLOB ZURREG_journal_SOURCES CONFIGURE_DEPENDS registry/journal/*.cpp)
list(APPEND ZURREG_registry_SOURCES ${ZURREG_journal_SOURCES})
# The programs' entry points: main.cpp (zurreg), unregistration_main.cpp (zurunreg),
# check_main.cpp (zurcheck).
list(FILTER ZURREG_registration_SOURCES EXCLUDE REGEX "registration/[a-z_]*main\\.cpp$")

# The registry functions that CRegistryKey calls (registry/registry_functions.h) are a
# link-time seam with three implementations in registry/functions/, and every program links
# exactly one of them: <prefix>_registry_direct, the platform's registry (zurunreg, the
# tests, benchmarks and fuzz targets), <prefix>_registry_journaled, the same with a journal
# of every change (zurreg), or <prefix>_registry_overlay, the overlay that keeps every change
# in memory (zurcheck). The overlay itself, registry/overlay/, is the
# library <prefix>_overlay; it uses the platform layer only.
set(ZURREG_REGISTRY_FUNCTIONS direct journaled overlay)
file(GLOB ZURREG_overlay_SOURCES CONFIGURE_DEPENDS registry/overlay/*.cpp)

# One include folder per layer, of links to the source folders that the layer may see: its
# own and, through the layers it uses, every one below it.
set(ZURREG_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layer_include)
foreach(layer ${ZURREG_LAYERS})
  set(ZURREG_${layer}_VISIBLE ${layer})
  foreach(used ${ZURREG_${layer}_USES})
    list(APPEND ZURREG_${layer}_VISIBLE ${ZURREG_${used}_VISIBLE})
  endforeach()
  list(REMOVE_DUPLICATES ZURREG_${layer}_VISIBLE)

  set(folder ${ZURREG_LAYER_INCLUDE_ROOT}/${layer})
  file(MAKE_DIRECTORY ${folder})
  # Links left from an earlier configuration go first (removing a link leaves its target).
  file(GLOB stale_links LIST_DIRECTORIES true ${folder}/*)
  if(stale_links)
    file(REMOVE ${stale_links})
  endif()
  foreach(visible ${ZURREG_${layer}_VISIBLE})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${visible} ${folder}/${visible} SYMBOLIC)
  endforeach()
endforeach()

if(NOT WIN32)
  find_package(Threads REQUIRED)
endif()

# Builds the layers as the libraries <prefix>_platform ... <prefix>_registration, each linked
# to the layers it uses; the remaining arguments are compile options for all of them.
function(zurreg_add_layer_libraries prefix)
  foreach(layer ${ZURREG_LAYERS})
    set(target ${prefix}_${layer})
    add_library(${target} STATIC ${ZURREG_${layer}_SOURCES})
    target_include_directories(${target} PUBLIC ${ZURREG_LAYER_INCLUDE_ROOT}/${layer})
    if(ARGN)
      target_compile_options(${target} PUBLIC ${ARGN})
    endif()
    foreach(used ${ZURREG_${layer}_USES})
      target_link_libraries(${target} PUBLIC ${prefix}_${used})
    endforeach()
  endforeach()
  if(NOT WIN32)
    target_link_libraries(${prefix}_platform PUBLIC Threads::Threads)
  endif()

  add_library(${prefix}_overlay STATIC ${ZURREG_overlay_SOURCES})
  target_include_directories(${prefix}_overlay PUBLIC ${ZURREG_LAYER_INCLUDE_ROOT}/registry)
  target_link_libraries(${prefix}_overlay PUBLIC ${prefix}_platform)
  if(ARGN)
    target_compile_options(${prefix}_overlay PUBLIC ${ARGN})
  endif()
  # The check run of the registration layer reads the overlay's changes.
  target_link_libraries(${prefix}_registration PUBLIC ${prefix}_overlay)

  # Each implementation of the registry functions as object files, which go into a program
  # whole: a static library's would come too late on the link line for the registry layer.
  foreach(functions ${ZURREG_REGISTRY_FUNCTIONS})
    set(objects ${prefix}_registry_${functions}_objects)
    add_library(${objects} OBJECT ${PROJECT_SOURCE_DIR}/registry/functions/${functions}.cpp)
    # The platform's registry, journaled or not, is read the same way.
    if(NOT functions STREQUAL "overlay")
      target_sources(${objects} PRIVATE ${PROJECT_SOURCE_DIR}/registry/functions/platform_reads.cpp)
    endif()
    target_link_libraries(${objects} PUBLIC ${prefix}_registry)
    add_library(${prefix}_registry_${functions} INTERFACE)
    target_link_libraries(${prefix}_registry_${functions} INTERFACE ${objects}
                          $<TARGET_OBJECTS:${objects}>)
  endforeach()
  target_link_libraries(${prefix}_registry_overlay_objects PUBLIC ${prefix}_overlay)
endfunction()
