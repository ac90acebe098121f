# Where `cmake --install` puts each product, relative to the install prefix:
#
#   product                  system (prefix /usr or      per-user (VELTRANA_USER_INSTALL,   Windows tree
#                            /usr/local)                 prefix $HOME)
#   VST 2 plug-in            lib/vst                     .vst                              vst/x64, vst/x86
#   LV2 bundles              lib/lv2                     .lv2                              lv2
#   VST 3 bundles            lib/vst3                    .vst3                             vst3
#   veltrana-host, vst2host  bin                         .local/bin                        bin/x64, bin/x86
#   their manual page        share/man/man1              .local/share/man/man1             (none)
#   README, CHANGELOG        share/doc/veltrana          .local/share/doc/veltrana         .
#   CLAP plug-in             lib/clap                    .clap                             CLAP/x64, CLAP/x86
#
# The Windows tree takes its x64 and x86 parts from the two MinGW builds, each installing
# under its own architecture's name, so both install into one prefix side by side.
#
# A plug-in format of its own folder hooks in with one call after building its bundle:
#
#   veltrana_install_bundle(LV2 ${CMAKE_BINARY_DIR}/Veltrana.lv2)
#   veltrana_install_bundle(VST3 ${CMAKE_BINARY_DIR}/Veltrana.vst3)
#
# and lists the files it installs in tools/install-manifest.txt, which the packaging check
# compares with the installed tree.
option(VELTRANA_USER_INSTALL
    "Install into the per-user folders under the home folder (~/.vst, ~/.lv2, ~/.vst3, ~/.clap, ~/.local) rather than a system prefix"
    OFF)

# The option moves a prefix nobody chose to the home folder and back again, also in a build
# folder configured before; a prefix given with -DCMAKE_INSTALL_PREFIX or --prefix stays.
if(NOT DEFINED VELTRANA_DEFAULT_PREFIX)
    set(VELTRANA_DEFAULT_PREFIX "${CMAKE_INSTALL_PREFIX}" CACHE INTERNAL "")
    if(NOT CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
        set(VELTRANA_DEFAULT_PREFIX "" CACHE INTERNAL "")
    endif()
endif()
if(VELTRANA_DEFAULT_PREFIX)
    if(VELTRANA_USER_INSTALL AND CMAKE_INSTALL_PREFIX STREQUAL VELTRANA_DEFAULT_PREFIX)
        set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix" FORCE)
        set(VELTRANA_PREFIX_MOVED_HOME ON CACHE INTERNAL "")
    elseif(NOT VELTRANA_USER_INSTALL AND VELTRANA_PREFIX_MOVED_HOME AND CMAKE_INSTALL_PREFIX STREQUAL "$ENV{HOME}")
        set(CMAKE_INSTALL_PREFIX "${VELTRANA_DEFAULT_PREFIX}" CACHE PATH "Install prefix" FORCE)
        set(VELTRANA_PREFIX_MOVED_HOME OFF CACHE INTERNAL "")
    endif()
endif()

if(WIN32)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(_veltrana_arch x64)
    else()
        set(_veltrana_arch x86)
    endif()
    set(_veltrana_dirs vst/${_veltrana_arch} lv2 vst3 bin/${_veltrana_arch} "" . CLAP/${_veltrana_arch})
elseif(VELTRANA_USER_INSTALL)
    set(_veltrana_dirs .vst .lv2 .vst3 .local/bin .local/share/man/man1 .local/share/doc/veltrana .clap)
else()
    set(_veltrana_dirs lib/vst lib/lv2 lib/vst3 bin share/man/man1 share/doc/veltrana lib/clap)
endif()
foreach(_veltrana_kind VST2 LV2 VST3 BIN MAN DOC CLAP)
    list(POP_FRONT _veltrana_dirs _veltrana_dir)
    set(VELTRANA_INSTALL_${_veltrana_kind}DIR "${_veltrana_dir}")
endforeach()

# veltrana_install_bundle(<LV2|VST3> <bundle folder in the build tree>)
# Installs the whole folder (Veltrana.lv2/, Veltrana.vst3/), as the default build left it,
# into that format's folder; the Debian package, the archives and the Windows tree take it
# from there with no change of their own.
function(veltrana_install_bundle format folder)
    if(NOT format MATCHES "^(LV2|VST3)$")
        message(FATAL_ERROR "veltrana_install_bundle: format ${format} is not LV2 or VST3")
    endif()
    install(DIRECTORY ${folder} DESTINATION ${VELTRANA_INSTALL_${format}DIR} USE_SOURCE_PERMISSIONS)
endfunction()
