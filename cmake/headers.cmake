# The checkout's root is no target's include path. A target reaches the project's headers through
# folders in the build tree that hold one forwarding header for each header it may use, at the
# path the sources include it by ("conversion/jobrules.h"); the forwarder includes the real header
# by its full path, so diagnostics, debugging information and __FILE__ name the header in the
# checkout, as before.

# The forwarder at FORWARDER for HEADER (a full path). Written only when it changes, so that a new
# configuration rebuilds nothing.
function(vantrel_forward_header forwarder header)
    file(CONFIGURE OUTPUT ${forwarder} CONTENT
"// Made by the build (cmake/headers.cmake): the header itself is ${header}.
#pragma once
#include \"${header}\"
" @ONLY)
endfunction()

# Removes what an earlier configuration left in FOLDER and no longer belongs there (a header taken
# off a list, or moved into a platform's folder), so that nothing stays reachable by mistake.
function(vantrel_prune_forwarders folder)
    file(GLOB_RECURSE present LIST_DIRECTORIES false ${folder}/*)
    foreach(file IN LISTS present)
        if(NOT file IN_LIST ARGN)
            file(REMOVE ${file})
        endif()
    endforeach()
endfunction()

# The include folders of TARGET, from the headers among its sources (call it once they are all
# listed): include/, the headers outside the folders named after a platform ("linux/",
# "windows/"), PUBLIC, so what links TARGET can include them and nothing else of it; private/,
# all its headers, its platform's among them, for its own sources only.
#   vantrel_library_headers(TARGET)
function(vantrel_library_headers target)
    get_target_property(sources ${target} SOURCES)
    set(public_folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-include)
    set(private_folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-private)
    set(public)
    set(private)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.h$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
            OUTPUT_VARIABLE header)
        cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE name)
        cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
            OUTPUT_VARIABLE own_name)
        vantrel_forward_header(${private_folder}/${name} ${header})
        list(APPEND private ${private_folder}/${name})
        if(NOT own_name MATCHES "^(linux|windows)/")
            vantrel_forward_header(${public_folder}/${name} ${header})
            list(APPEND public ${public_folder}/${name})
        endif()
    endforeach()
    vantrel_prune_forwarders(${public_folder} ${public})
    vantrel_prune_forwarders(${private_folder} ${private})
    file(MAKE_DIRECTORY ${public_folder} ${private_folder})
    target_include_directories(${target} PUBLIC ${public_folder} PRIVATE ${private_folder})
endfunction()

# A platform's headers for one target outside the library that owns them (a test of a platform
# part): only those named, each by its path in the checkout, including those they include in turn.
#   vantrel_platform_headers(TARGET HEADER...)
function(vantrel_platform_headers target)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-platform)
    set(made)
    foreach(name IN LISTS ARGN)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${name})
            message(FATAL_ERROR "vantrel_platform_headers(${target}): no ${name} in the checkout")
        endif()
        vantrel_forward_header(${folder}/${name} ${PROJECT_SOURCE_DIR}/${name})
        list(APPEND made ${folder}/${name})
    endforeach()
    vantrel_prune_forwarders(${folder} ${made})
    target_include_directories(${target} PRIVATE ${folder})
endfunction()
