# cmake -DVERSION=1.0.0 -DSOURCE=<tree> [-DHOST=vst2host] -P check_version.cmake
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

if(HOST)
    execute_process(COMMAND ${HOST} --version OUTPUT_VARIABLE printed RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT printed STREQUAL "vst2host (Veltrana) ${VERSION}\n")
        message(FATAL_ERROR "vst2host --version printed \"${printed}\" (status ${status})")
    endif()
endif()
