# cmake -DVERSION=1.0.0 -DSOURCE=<tree> [-DHOST=veltrana-host -DHOST_ALIAS=vst2host] -P check_version.cmake
file(READ ${SOURCE}/README.md readme)
string(FIND "${readme}" "Veltrana ${VERSION}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "README.md does not name the version: no \"Veltrana ${VERSION}\"")
endif()

file(STRINGS ${SOURCE}/CHANGELOG.md headings REGEX "^## ")
# Lines waiting for the next release sit under "## Unreleased" above the newest version.
list(REMOVE_ITEM headings "## Unreleased")
list(GET headings 0 newest)
if(NOT newest STREQUAL "## ${VERSION}")
    message(FATAL_ERROR "CHANGELOG.md starts at \"${newest}\", not \"## ${VERSION}\"")
endif()

# Each name gives itself: scripts written for vst2host read the line they always read.
foreach(name_and_path "veltrana-host;${HOST}" "vst2host;${HOST_ALIAS}")
    list(GET name_and_path 0 name)
    list(GET name_and_path 1 path)
    if(NOT path)
        continue()
    endif()
    execute_process(COMMAND ${path} --version OUTPUT_VARIABLE printed RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT printed STREQUAL "${name} (Veltrana) ${VERSION}\n")
        message(FATAL_ERROR "${path} --version printed \"${printed}\" (status ${status})")
    endif()
endforeach()
