# Every package outside the compiler and CMake is looked for only by the part that needs it,
# and only when that part's option is on. When one is missing, configuring stops with the
# Debian package that brings it and the option that turns the part off.

# veltrana_missing(WHAT <text> DEBIAN <package...> OPTION <option>)
function(veltrana_missing)
    cmake_parse_arguments(M "" "WHAT;OPTION" "DEBIAN" ${ARGN})
    list(JOIN M_DEBIAN " " packages)
    message(FATAL_ERROR "${M_OPTION} needs ${M_WHAT}, which was not found.\n"
        "  Debian: apt install ${packages}\n"
        "  or configure with -D${M_OPTION}=OFF to build without it.")
endfunction()

# veltrana_find_package(<package> [<find_package arguments>...] DEBIAN <package...> OPTION <option>)
# A macro, so that the package's variables and imported targets reach the caller's scope.
macro(veltrana_find_package package)
    cmake_parse_arguments(_veltrana_fp "" "OPTION" "DEBIAN" ${ARGN})
    find_package(${package} ${_veltrana_fp_UNPARSED_ARGUMENTS} QUIET)
    if(NOT ${package}_FOUND)
        veltrana_missing(WHAT ${package} DEBIAN ${_veltrana_fp_DEBIAN} OPTION ${_veltrana_fp_OPTION})
    endif()
endmacro()
