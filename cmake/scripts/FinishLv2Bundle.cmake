# Run after JUCE's helper has written the LV2 bundle's Turtle files (cmake -P, see Lv2Metadata.cmake):
#   BUNDLE  the .lv2 folder        URI  the plug-in's LV2 URI
#   NAME    the maker's name       HOMEPAGE  the maker's web site
# JUCE 7.0.5 files every effect as a plain lv2:Plugin, writes the maker's empty e-mail address as
# <> (which readers resolve to dsp.ttl itself), gives choice parameters scale points on 0..1
# while their values run over the choice indexes, and describes a parameter by its range and label
# only. In dsp.ttl the class and the maker are added at its end, the e-mail address dropped, the
# scale points renumbered and each parameter's unit and scale added (the table below). The UI's
# description lists a feature as extension data and extension data as a feature, and the manifest
# lists the plug-in's one program as a preset, which sets nothing: both are mended, so that
# lv2_validate finds nothing wrong but the port properties JUCE gives parameters.
foreach(var BUNDLE URI NAME HOMEPAGE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "FinishLv2Bundle: ${var} is not set")
    endif()
endforeach()

set(dsp "${BUNDLE}/dsp.ttl")
if(NOT EXISTS "${dsp}")
    message(FATAL_ERROR "FinishLv2Bundle: ${dsp} is missing")
endif()

file(READ "${dsp}" text)
string(REGEX REPLACE "[ \t]*foaf:mbox <> ;\n" "" text "${text}")

# A choice (an enumeration that is not a toggle) is written as its range, then its scale points up
# to the end of its paragraph; the n-th point gets the value n, the choice index a host sends.
set(rest "${text}")
set(text "")
set(choices 0)
set(head "lv2:maximum ([0-9]+)[ \t]*;\n[ \t]*lv2:portProperty lv2:enumeration ;\n")

while(rest MATCHES "${head}")
    set(maximum "${CMAKE_MATCH_1}")
    string(FIND "${rest}" "${CMAKE_MATCH_0}" at)
    string(LENGTH "${CMAKE_MATCH_0}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(APPEND text "${before}")
    string(SUBSTRING "${rest}" ${at} -1 rest)

    string(FIND "${rest}" " .\n" end)
    string(SUBSTRING "${rest}" 0 ${end} points)
    string(SUBSTRING "${rest}" ${end} -1 rest)

    set(index 0)
    while(points MATCHES "rdf:value [^ ;\n]+ ;")
        string(FIND "${points}" "${CMAKE_MATCH_0}" at)
        string(LENGTH "${CMAKE_MATCH_0}" length)
        string(SUBSTRING "${points}" 0 ${at} before)
        math(EXPR at "${at} + ${length}")
        string(SUBSTRING "${points}" ${at} -1 points)
        string(APPEND text "${before}rdf:value ${index} ;")
        math(EXPR index "${index} + 1")
    endwhile()
    string(APPEND text "${points}")

    math(EXPR expected "${maximum} + 1")
    if(NOT index EQUAL expected)
        message(FATAL_ERROR "FinishLv2Bundle: a choice in ${dsp} has ${index} scale points for the range 0..${maximum}")
    endif()
    math(EXPR choices "${choices} + 1")
endwhile()

string(APPEND text "${rest}")

# What hosts read about a parameter beyond its label and range: the unit (Ardour and Carla show
# its symbol and use its format), and Filter Cutoff's logarithmic scale. The choices' enumeration
# and Glitch On's toggle JUCE writes itself. Ardour 7.3 reads no port property of a parameter,
# and LV2's schema allows port properties on ports only (lv2_validate says so), but they are how
# LV2 words a scale. The value's type stays atom:Float, the one JUCE's wrapper sends and takes.
set(units "http://lv2plug.in/ns/extensions/units#")
set(describe_drive "<${units}unit> <${units}pc>")
set(describe_mix "<${units}unit> <${units}pc>")
set(describe_output "<${units}unit> <${units}db>")
set(describe_filterCutoff "<${units}unit> <${units}hz> ;\n\t<http://lv2plug.in/ns/lv2core#portProperty> <http://lv2plug.in/ns/ext/port-props#logarithmic>")
set(describe_glitchChaos "<${units}unit> <${units}pc>")
set(described 0)
foreach(id drive mix output filterCutoff glitchChaos)
    set(head "\nplug:${id}\n\ta lv2:Parameter ;\n\trdfs:label \"[^\"\n]*\" ;\n\trdfs:range atom:Float ;\n")
    if(NOT text MATCHES "${head}")
        message(FATAL_ERROR "FinishLv2Bundle: ${dsp} has no float parameter ${id} as JUCE 7.0.5 writes it")
    endif()
    if(NOT text MATCHES "${head}\t${describe_${id}}")
        string(REGEX REPLACE "(${head})" "\\1\t${describe_${id}} ;\n" text "${text}")
    endif()
    math(EXPR described "${described} + 1")
endforeach()

if(NOT text MATCHES "lv2core#DistortionPlugin")
    string(APPEND text "
<${URI}>
\ta <http://lv2plug.in/ns/lv2core#DistortionPlugin> , <http://usefulinc.com/ns/doap#Project> ;
\t<http://xmlns.com/foaf/0.1/maker> [
\t\ta <http://xmlns.com/foaf/0.1/Organization> ;
\t\t<http://xmlns.com/foaf/0.1/name> \"${NAME}\" ;
\t\t<http://xmlns.com/foaf/0.1/homepage> <${HOMEPAGE}> ;
\t] .
")
endif()
file(WRITE "${dsp}" "${text}")

# ui:noUserResize is a feature, opts:interface extension data: each is dropped from the list it
# does not belong in (hosts find both where they belong).
set(ui "${BUNDLE}/ui.ttl")
file(READ "${ui}" text)
string(REPLACE "\t\topts:interface ,\n\t\tui:noUserResize ,\n" "\t\topts:interface ,\n" text "${text}")
string(REPLACE "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:interface ,\n" "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n" text "${text}")
file(WRITE "${ui}" "${text}")

# The one program, as a preset, would sit beside the factory presets and load nothing.
set(manifest "${BUNDLE}/manifest.ttl")
file(READ "${manifest}" text)
string(FIND "${text}" "<${URI}:preset1>\n" start)
if(NOT start EQUAL -1)
    string(SUBSTRING "${text}" ${start} -1 preset)
    string(FIND "${preset}" " .\n" end)
    string(SUBSTRING "${text}" 0 ${start} before)
    math(EXPR end "${start} + ${end} + 3")
    string(SUBSTRING "${text}" ${end} -1 after)
    string(REGEX REPLACE "^\n" "" after "${after}")
    set(text "${before}${after}")
endif()
file(WRITE "${manifest}" "${text}")

message(STATUS "LV2 bundle finished: class, maker, ${choices} choice parameters, ${described} parameters described")
