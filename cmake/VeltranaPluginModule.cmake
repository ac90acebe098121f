# The recipe every plug-in module (a library a host loads) follows, whatever its format:
#
#   veltrana_plugin_module(<target> OUTPUT_NAME <name> OUTPUT_DIRECTORY <folder>
#                          [SUFFIX <suffix>] [VERSION_SCRIPT <file>] [DEF <file>] [RESOURCES])
#
# applied to a MODULE library target already made with add_library:
# - named <name><suffix> with no "lib" prefix, in <folder> of the build tree, where tests,
#   scripts and install rules find it;
# - only the format's entry names exported: every symbol hidden at compile time, and on Linux
#   the version script <file> (its global list) and -Wl,--no-undefined, on Windows the .def
#   <file>;
# - the C++ runtime inside (a user's machine may lack ours): -static-libstdc++ -static-libgcc,
#   on Windows -static;
# - on Linux that runtime's emergency exception pool given back when a host unloads the module
#   (effect/runtime_release.cpp), so that loading and unloading it again and again loses nothing;
# - with RESOURCES, on Windows the editor's bitmaps as the module's own resources (windres).
#
# Files are relative to the calling folder.
function(veltrana_plugin_module target)
    cmake_parse_arguments(M "RESOURCES" "OUTPUT_NAME;OUTPUT_DIRECTORY;SUFFIX;VERSION_SCRIPT;DEF" "" ${ARGN})
    if(NOT M_OUTPUT_NAME OR NOT M_OUTPUT_DIRECTORY)
        message(FATAL_ERROR "veltrana_plugin_module(${target}): OUTPUT_NAME and OUTPUT_DIRECTORY are needed")
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${M_OUTPUT_NAME}
        LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY} RUNTIME_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY}
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(DEFINED M_SUFFIX)
        set_target_properties(${target} PROPERTIES SUFFIX ${M_SUFFIX})
    endif()
    target_link_libraries(${target} PRIVATE veltrana_warnings)
    if(WIN32)
        if(NOT M_DEF)
            message(FATAL_ERROR "veltrana_plugin_module(${target}): a Windows module needs its DEF file")
        endif()
        target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${M_DEF})
        if(M_RESOURCES AND TARGET veltrana_editor_view)
            if(NOT EXISTS ${PROJECT_SOURCE_DIR}/resources/Veltrana.rc)
                message(FATAL_ERROR "veltrana_plugin_module(${target}): resources/Veltrana.rc is missing")
            endif()
            enable_language(RC)
            target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/resources/Veltrana.rc)
        endif()
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    else()
        if(NOT M_VERSION_SCRIPT)
            message(FATAL_ERROR "veltrana_plugin_module(${target}): a Linux module needs its VERSION_SCRIPT")
        endif()
        set(script ${CMAKE_CURRENT_SOURCE_DIR}/${M_VERSION_SCRIPT})
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/effect/runtime_release.cpp)
        target_link_options(${target} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined
            -static-libstdc++ -static-libgcc)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    endif()
endfunction()
