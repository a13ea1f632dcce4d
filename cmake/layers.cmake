# The tool's folders are layers, each a library of its own that may use only the layers below
# it: registration -> engine -> registry -> common -> platform. Every include names its folder
# ("engine/tokens.h"), and a layer's include path holds only its own folder and the folders
# below it, so an include that points up is a compile error ("No such file or directory").
set(ZURREG_LAYERS platform common registry engine registration)

# The platform layer is the only code that differs between operating systems. The
# Windows forwarding layer (platform/win32) goes into the tool by cmake/windows_build.cmake.
if(WIN32)
  set(ZURREG_PLATFORM_SOURCE_PATTERNS platform/*.cpp)
else()
  set(ZURREG_PLATFORM_SOURCE_PATTERNS platform/*.cpp platform/posix/*.cpp)
endif()
file(GLOB ZURREG_platform_SOURCES CONFIGURE_DEPENDS ${ZURREG_PLATFORM_SOURCE_PATTERNS})
foreach(layer common registry engine registration)
  file(GLOB ZURREG_${layer}_SOURCES CONFIGURE_DEPENDS ${layer}/*.cpp)
endforeach()
# The programs' entry points: main.cpp (zurreg), unregistration_main.cpp (zurunreg).
list(FILTER ZURREG_registration_SOURCES EXCLUDE REGEX "registration/[a-z_]*main\\.cpp$")

# One include folder per layer, of links to the source folders that the layer may see.
set(ZURREG_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layer_include)
set(visible "")
foreach(layer ${ZURREG_LAYERS})
  list(APPEND visible ${layer})
  foreach(folder ${visible})
    file(MAKE_DIRECTORY ${ZURREG_LAYER_INCLUDE_ROOT}/${layer})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${ZURREG_LAYER_INCLUDE_ROOT}/${layer}/${folder}
         SYMBOLIC)
  endforeach()
endforeach()

if(NOT WIN32)
  find_package(Threads REQUIRED)
endif()

# Builds the layers as the libraries <prefix>_platform ... <prefix>_registration, each linked
# to the layer below it; the remaining arguments are compile options for all of them.
function(zurreg_add_layer_libraries prefix)
  set(below "")
  foreach(layer ${ZURREG_LAYERS})
    set(target ${prefix}_${layer})
    add_library(${target} STATIC ${ZURREG_${layer}_SOURCES})
    target_include_directories(${target} PUBLIC ${ZURREG_LAYER_INCLUDE_ROOT}/${layer})
    if(ARGN)
      target_compile_options(${target} PUBLIC ${ARGN})
    endif()
    if(below)
      target_link_libraries(${target} PUBLIC ${prefix}_${below})
    elseif(NOT WIN32)
      target_link_libraries(${target} PUBLIC Threads::Threads)
    endif()
    set(below ${layer})
  endforeach()
endfunction()
