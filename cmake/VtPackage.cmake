# Installation and the release archives.
#   cmake --install build/linux                  Tardimark.so into ~/.vst and
#       the bundle Tardimark.vst3 into ~/.vst3, the folders Linux hosts scan
#       for each format; with another prefix both go into that folder.
#   cmake --build --preset <p> --target package  the archive for <p>: the
#       plug-in binary and the VST3 bundle (optimised, stripped of debug
#       information), a plain-text read-me and the licence text when the
#       project has one, in one top-level folder.
if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(VT_PACKAGE_PLATFORM windows-x64)
        set(VT_PACKAGE_BITS 64)
    else()
        set(VT_PACKAGE_PLATFORM windows-x86)
        set(VT_PACKAGE_BITS 32)
    endif()
    set(_vt_readme ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in)
    set(_vt_newlines CRLF)
    set(CPACK_GENERATOR ZIP)
else()
    set(VT_PACKAGE_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
    set(_vt_readme ${PROJECT_SOURCE_DIR}/packaging/README-linux.txt.in)
    set(_vt_newlines UNIX)
    set(CPACK_GENERATOR TGZ)
    # Where Linux hosts look for plug-ins by default; CMAKE_INSTALL_PREFIX
    # (or cmake --install --prefix) puts it anywhere else.
    if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
        set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.vst" CACHE PATH "Install folder" FORCE)
    endif()
endif()
set(VT_PACKAGE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${VT_PACKAGE_PLATFORM})

# The plug-in alone is what `cmake --install` puts in the plug-in folder; the
# read-me and the licence go into the archive only.
# A plug-in folder gets the shipped binary, without debug information, as
# the archives do (cmake --install strips only when asked otherwise).
install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP 1)\nendif()"
        COMPONENT plugin)
install(TARGETS Tardimark LIBRARY DESTINATION . COMPONENT plugin)
# The bundle beside the 2.4 binary, except for the default Linux install,
# which puts it into ~/.vst3 beside ~/.vst. Decided when installing, since
# cmake --install --prefix may name another folder.
if(NOT WIN32)
    set(_vt_default_prefix "$ENV{HOME}/.vst")
    install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"${_vt_default_prefix}\")
  set(_vt_vst3_folder ../.vst3)
else()
  set(_vt_vst3_folder .)
endif()" COMPONENT plugin)
    set(_vt_vst3_destination "\${_vt_vst3_folder}")
else()
    set(_vt_vst3_destination .)
endif()
get_target_property(_vt_bundle_path TardimarkVst3 VT_BUNDLE_PATH)
install(TARGETS TardimarkVst3 LIBRARY DESTINATION ${_vt_vst3_destination}/${_vt_bundle_path}
        COMPONENT plugin)
configure_file(${_vt_readme} ${CMAKE_BINARY_DIR}/package/README.txt @ONLY
               NEWLINE_STYLE ${_vt_newlines})
install(FILES ${CMAKE_BINARY_DIR}/package/README.txt DESTINATION . COMPONENT archive
        EXCLUDE_FROM_ALL)
foreach(_vt_licence LICENSE LICENSE.txt LICENCE COPYING)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${_vt_licence})
        install(FILES ${PROJECT_SOURCE_DIR}/${_vt_licence} DESTINATION . COMPONENT archive
                EXCLUDE_FROM_ALL)
    endif()
endforeach()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR Vantorel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${VT_PACKAGE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
# Both components, each named: the archive's read-me is left out of a plain
# install, so it must be asked for.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};plugin;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};archive;/")
# The build is optimised (-O2) with debug information for the tests and the
# debugger; the shipped binary is the same code without it.
set(CPACK_STRIP_FILES ON)
include(CPack)
