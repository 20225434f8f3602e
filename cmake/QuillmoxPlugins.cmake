# The two editions: the same engine library, each plug-in fixing its edition in its
# own entry file.

if(APPLE)
    set(QUILLMOX_FORMATS AU VST3 Standalone)
else()
    set(QUILLMOX_FORMATS VST3 LV2 Standalone)
endif()

# The formats whose binaries get an export list on Linux, their lists, and the entry
# points each list leaves visible (checked by the PluginExports tests).
set(QUILLMOX_EXPORTING_FORMATS VST3 LV2)
set(QUILLMOX_EXPORT_MAPS "${PROJECT_SOURCE_DIR}/cmake/Vst3Exports.map" "${PROJECT_SOURCE_DIR}/cmake/Lv2Exports.map")
set(QUILLMOX_EXPORTED_SYMBOLS "GetPluginFactory,ModuleEntry,ModuleExit" "lv2_descriptor,lv2ui_descriptor")

function(quillmox_add_plugin target)
    cmake_parse_arguments(ARG "" "NAME;CODE;LITE;LV2URI;AU_PREFIX;BUNDLE" "" ${ARGN})

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_NAME}"
        PLUGIN_NAME "${ARG_NAME}"
        DESCRIPTION "Dices a drum loop in time with the song"
        VERSION "${PROJECT_VERSION}"
        COMPANY_NAME "Pelderwin"
        BUNDLE_ID "com.pelderwin.${ARG_BUNDLE}"
        PLUGIN_MANUFACTURER_CODE Pldw
        PLUGIN_CODE ${ARG_CODE}
        FORMATS ${QUILLMOX_FORMATS}
        IS_SYNTH FALSE
        NEEDS_MIDI_INPUT FALSE
        NEEDS_MIDI_OUTPUT FALSE
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        COPY_PLUGIN_AFTER_BUILD FALSE
        VST3_CATEGORIES Fx
        AU_MAIN_TYPE kAudioUnitType_Effect
        AU_EXPORT_PREFIX ${ARG_AU_PREFIX}
        LV2URI "${ARG_LV2URI}"
        NEEDS_CURL TRUE)

    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src/processor/PluginEntry.cpp")
    target_compile_definitions(${target}
        PUBLIC
            JucePlugin_LV2URI="${ARG_LV2URI}"
        PRIVATE
            QUILLMOX_EDITION_LITE=${ARG_LITE})
    target_link_libraries(${target} PRIVATE quillmox_core)

    # A plug-in binary shows its host its entry points and nothing else. macOS takes
    # the framework's own export lists.
    if(UNIX AND NOT APPLE)
        foreach(format map IN ZIP_LISTS QUILLMOX_EXPORTING_FORMATS QUILLMOX_EXPORT_MAPS)
            if(format IN_LIST QUILLMOX_FORMATS)
                target_link_options(${target}_${format} PRIVATE "LINKER:--version-script=${map}")
                set_property(TARGET ${target}_${format} APPEND PROPERTY LINK_DEPENDS "${map}")
            endif()
        endforeach()
    endif()

    # Under the real-time sanitizer the bundles leave its runtime to the program that
    # loads them (the tests), as sanitized shared objects do.
    if(QUILLMOX_RTSAN)
        foreach(format IN ITEMS VST3 LV2)
            if(TARGET ${target}_${format})
                target_link_options(${target}_${format} PRIVATE "LINKER:-z,undefs")
            endif()
        endforeach()
    endif()

    # After the framework's own step has written the bundle's Turtle files (a change to
    # the step relinks, so the files are written again).
    if(TARGET ${target}_LV2)
        set(tidy "${PROJECT_SOURCE_DIR}/cmake/TidyLv2Bundle.cmake")
        add_custom_command(TARGET ${target}_LV2 POST_BUILD
            COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:${target}_LV2>" -P "${tidy}"
            VERBATIM)
        set_property(TARGET ${target}_LV2 APPEND PROPERTY LINK_DEPENDS "${tidy}")
    endif()
endfunction()

quillmox_add_plugin(QuillmoxLite
    NAME "QUILLMOX LITE" CODE Qmxl LITE 1 BUNDLE quillmox-lite
    AU_PREFIX QUILLMOX_LITEAU LV2URI "urn:pelderwin:quillmox-lite")

quillmox_add_plugin(QuillmoxFull
    NAME "QUILLMOX" CODE Qmox LITE 0 BUNDLE quillmox
    AU_PREFIX QUILLMOXAU LV2URI "urn:pelderwin:quillmox")
