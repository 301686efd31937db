# vt_add_plugin(<target> OUTPUT_NAME <name> LIBRARIES <libs...>)
# A loadable plug-in module that exports exactly VSTPluginMain and main, one
# function under two names, and hides every other symbol.
function(vt_add_plugin target)
    cmake_parse_arguments(ARG "" "OUTPUT_NAME" "SOURCES;LIBRARIES" ${ARGN})
    add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/vst2/entry.cpp ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} vt_host vt_warnings)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME})
    if(WIN32)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/vst2/exports.def)
    else()
        # clang links the sanitizer runtimes into executables only: a module
        # built with them leaves their symbols to the program that loads it.
        target_link_options(${target} PRIVATE
            -Wl,--version-script=${PROJECT_SOURCE_DIR}/vst2/exports.map
            -Wl,--defsym,main=VSTPluginMain
            $<$<NOT:$<AND:$<CXX_COMPILER_ID:Clang>,$<BOOL:${VT_SANITIZE}>>>:-Wl,--no-undefined>)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/vst2/exports.map)
    endif()
endfunction()

# vt_add_vst3_plugin(<target> BUNDLE_NAME <name> LIBRARIES <libs...>)
# A VST3 bundle in the build folder, <name>.vst3, holding the module for
# this platform where hosts look for it: Contents/x86_64-linux/<name>.so,
# Contents/x86-win/<name>.vst3 or Contents/x86_64-win/<name>.vst3 (the DLL,
# named after the bundle). The module exports exactly the VST3 module
# functions, undecorated, and hides every other symbol.
function(vt_add_vst3_plugin target)
    cmake_parse_arguments(ARG "" "BUNDLE_NAME" "LIBRARIES" ${ARGN})
    add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/vst3/module_entry.cpp)
    target_link_libraries(${target} PRIVATE vt_vst3 ${ARG_LIBRARIES} vt_warnings)
    if(WIN32)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            set(_arch x86_64-win)
        else()
            set(_arch x86-win)
        endif()
        set(_suffix .vst3)
        # The definition file names the plain names; on 32-bit Windows the
        # functions are stdcall (GetPluginFactory@0), and the linker is told
        # that binding the plain name to them is meant.
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/vst3/exports.def)
        target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
    else()
        set(_arch ${CMAKE_SYSTEM_PROCESSOR}-linux)
        set(_suffix .so)
        target_link_options(${target} PRIVATE
            -Wl,--version-script=${PROJECT_SOURCE_DIR}/vst3/exports.map
            $<$<NOT:$<AND:$<CXX_COMPILER_ID:Clang>,$<BOOL:${VT_SANITIZE}>>>:-Wl,--no-undefined>)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/vst3/exports.map)
    endif()
    # VT_BUNDLE_PATH: the module's folder within the bundle's parent, for
    # installing it in the same place elsewhere.
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_BUNDLE_NAME}
        SUFFIX ${_suffix}
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${ARG_BUNDLE_NAME}.vst3/Contents/${_arch}
        VT_BUNDLE_PATH ${ARG_BUNDLE_NAME}.vst3/Contents/${_arch})
endfunction()
