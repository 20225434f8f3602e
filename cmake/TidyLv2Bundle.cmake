# Run after JUCE has written an LV2 bundle's Turtle files (cmake -DBUNDLE=<dir> -P).
# - The maintainer's homepage and mail are left out when the build sets none, rather
#   than declared as the empty address "<>".
# - Parameter defaults and bounds are written as decimals: a plain "100" is an integer
#   in Turtle, and the parameters are declared as floats.
if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "TidyLv2Bundle: no bundle folder BUNDLE='${BUNDLE}'")
endif()

function(read_ttl name out)
    if(NOT EXISTS "${BUNDLE}/${name}")
        message(FATAL_ERROR "TidyLv2Bundle: ${BUNDLE}/${name} is missing")
    endif()
    file(READ "${BUNDLE}/${name}" text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(write_ttl_if_changed name before after)
    if(NOT after STREQUAL before)
        file(WRITE "${BUNDLE}/${name}" "${after}")
    endif()
endfunction()

read_ttl(dsp.ttl dsp)
string(REGEX REPLACE "\n[\t ]*foaf:(homepage|mbox) <> [;]" "" tidy "${dsp}")
string(REGEX REPLACE "(lv2:(default|minimum|maximum) -?[0-9]+)([ \t]*[;.]?\n)" "\\1.0\\3" tidy "${tidy}")
write_ttl_if_changed(dsp.ttl "${dsp}" "${tidy}")
