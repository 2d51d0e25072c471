# Run after JUCE's helper has written the LV2 bundle's Turtle files (cmake -P, see Lv2Metadata.cmake):
#   BUNDLE  the .lv2 folder        URI  the plug-in's LV2 URI
#   NAME    the maker's name       HOMEPAGE  the maker's web site
# JUCE 7.0.5 files every effect as a plain lv2:Plugin, writes the maker's empty e-mail address as
# <> (which readers resolve to dsp.ttl itself) and gives choice parameters scale points on 0..1
# while their values run over the choice indexes. All three are mended in dsp.ttl, so the bundle
# keeps the files JUCE gives it: the class and the maker are added at its end.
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
if(NOT text MATCHES "lv2core#DistortionPlugin")
    string(APPEND text "
<${URI}>
\ta <http://lv2plug.in/ns/lv2core#DistortionPlugin> ;
\t<http://usefulinc.com/ns/doap#maker> [
\t\ta <http://xmlns.com/foaf/0.1/Organization> ;
\t\t<http://xmlns.com/foaf/0.1/name> \"${NAME}\" ;
\t\t<http://xmlns.com/foaf/0.1/homepage> <${HOMEPAGE}> ;
\t] .
")
endif()
file(WRITE "${dsp}" "${text}")
message(STATUS "LV2 bundle finished: class, maker and ${choices} choice parameters")
