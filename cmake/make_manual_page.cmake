# Writes the veltrana-host manual page (OUTPUT, and OUTPUT.gz beside it) from the texts the built host prints: its overview
# for `--help` and each command's `COMMAND --help`, so the page says exactly what --help does.
#   cmake -DHOST=path/to/veltrana-host -DVERSION=1.0.0 -DOUTPUT=veltrana-host.1 -P make_manual_page.cmake

function(host_text out)
    execute_process(COMMAND ${HOST} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${HOST} ${ARGN} failed (${status})")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Plain text as roff that keeps its lines: backslashes and hyphens escaped, control
# characters at a line's start defused.
function(as_roff out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

host_text(overview --help)
string(REGEX MATCH "\ncommands:\n(.*)\n\nusage of each:" table "${overview}")
string(REGEX MATCHALL "\n  [a-z0-9-]+" names "\n${CMAKE_MATCH_1}")

as_roff(overview_roff "${overview}")
set(page ".TH VELTRANA-HOST 1 \"\" \"Veltrana ${VERSION}\" \"User Commands\"
.SH NAME
veltrana\\-host, vst2host \\- a command-line host for VST 2, LV2, VST 3 and CLAP plug-ins
.SH SYNOPSIS
.nf
${overview_roff}.fi
.SH DESCRIPTION
vst2host, its name before, is installed beside it and takes the same commands; started
under that name, it gives that name in its messages.
.SH COMMANDS
")
foreach(name ${names})
    string(STRIP "${name}" name)
    host_text(help ${name} --help)
    as_roff(help_roff "${help}")
    string(APPEND page ".SS ${name}\n.nf\n${help_roff}.fi\n")
endforeach()
string(APPEND page ".SH SEE ALSO
/usr/share/doc/veltrana/README.md
")
file(WRITE ${OUTPUT} "${page}")
file(ARCHIVE_CREATE OUTPUT ${OUTPUT}.gz PATHS ${OUTPUT} FORMAT raw COMPRESSION GZip COMPRESSION_LEVEL 9)
