# CPack: on Linux a Debian package (veltrana_VERSION_amd64.deb) whose dependencies
# dpkg-shlibdeps reads from the installed binaries, and a .tar.gz of the same tree; on
# Windows a .zip of the install tree and an installer. `cpack` in the build folder makes the
# packages after a build.
set(CPACK_PACKAGE_NAME veltrana)
set(CPACK_PACKAGE_VENDOR "Veltrana")
set(CPACK_PACKAGE_CONTACT "Veltrana developers <veltrana@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo pitch-shift audio effect plug-in with a command-line host")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Veltrana is a stereo pitch-shift effect: a bank of up to eight delay-line grain voices\n"
    "in left/right pairs, with feedback, stereo spread and a dry/wet mix, eight parameters,\n"
    "eight programs and its own editor window. This package holds the VST 2, LV2 and VST 3\n"
    "plug-ins and veltrana-host (also installed as vst2host, its earlier name), a command-line\n"
    "host that shows and renders through plug-ins of those formats and CLAP, validates VST 2,\n"
    "VST 3 and CLAP plug-ins and snapshots VST 2 editors.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git/")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "veltrana-${PROJECT_VERSION}-windows")
    # The x86 build's install joins this (x64) build's, so one archive holds both DLLs.
    set(VELTRANA_WINDOWS_X86_BUILD "" CACHE PATH
        "An i686 MinGW build folder whose install goes into this build's Windows package as well")
    if(VELTRANA_WINDOWS_X86_BUILD)
        set(CPACK_INSTALL_CMAKE_PROJECTS
            "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
            "${VELTRANA_WINDOWS_X86_BUILD};${PROJECT_NAME};ALL;/")
    endif()
    # The installer, Veltrana-VERSION-setup.exe, of the same two builds, made by makensis
    # (Debian's nsis) from packaging/windows/veltrana.nsi: `--target installer` after a build of
    # both.
    find_program(VELTRANA_MAKENSIS makensis)
    if(VELTRANA_WINDOWS_X86_BUILD AND VELTRANA_MAKENSIS)
        set(VELTRANA_INSTALLER_FILE ${CMAKE_BINARY_DIR}/Veltrana-${PROJECT_VERSION}-setup.exe)
        set(VELTRANA_INSTALLER_WORK ${CMAKE_BINARY_DIR}/installer)
        configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/make_installer.cmake.in
            ${VELTRANA_INSTALLER_WORK}/make_installer.cmake @ONLY)
        add_custom_target(installer
            COMMAND ${CMAKE_COMMAND} -P ${VELTRANA_INSTALLER_WORK}/make_installer.cmake
            COMMENT "Making ${VELTRANA_INSTALLER_FILE}" VERBATIM)
        foreach(product Veltrana VeltranaVst3 VeltranaClap vst2host)
            if(TARGET ${product})
                add_dependencies(installer ${product})
            endif()
        endforeach()
    endif()
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_PACKAGE_FILE_NAME "veltrana-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
endif()
# The reverse of `cmake --install`, from the list it wrote.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/veltrana_uninstall.cmake
    VERBATIM)

include(CPack)
