# JUCE's modules and the engine, compiled once per configuration, in two static
# libraries that share their objects:
#   quillmox_core  the engine and JUCE without plug-in hosting: what the plug-ins link.
#   quillmox_host  the same, with VST3 and LV2 hosting and the offline host (src/host):
#                  what the host tool, the tests and the benchmarks link.
# Only juce_audio_processors, whose content depends on the hosting switches, is
# compiled twice; no other module and no engine header looks at those switches. A
# target links one of the two libraries, never both.

set(QUILLMOX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices
    juce_audio_utils juce_dsp)

# What every piece of the two libraries and everything linking them compiles with.
add_library(quillmox_settings INTERFACE)

add_library(quillmox_objects OBJECT)
add_library(quillmox_processors OBJECT)
add_library(quillmox_processors_hosting OBJECT)

# JUCE's module targets carry their .cpp files as interface sources, so every target
# linking them would compile the modules again. Move those sources into the object
# libraries and leave the module targets with only their headers, definitions and
# system links.
foreach(module IN LISTS QUILLMOX_JUCE_MODULES)
    get_target_property(module_sources ${module} INTERFACE_SOURCES)
    if(module_sources)
        if(module STREQUAL "juce_audio_processors")
            target_sources(quillmox_processors PRIVATE ${module_sources})
            target_sources(quillmox_processors_hosting PRIVATE ${module_sources})
        else()
            target_sources(quillmox_objects PRIVATE ${module_sources})
        endif()
    endif()
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "")
    target_link_libraries(quillmox_settings INTERFACE juce::${module})
endforeach()

file(GLOB_RECURSE QUILLMOX_ENGINE_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*.cpp")
file(GLOB_RECURSE QUILLMOX_HOST_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/host/*.cpp")
# Per-plug-in entry and the host tool's main are not part of either library; the
# offline host hosts plug-ins, so it goes only where hosting is on.
list(FILTER QUILLMOX_ENGINE_SOURCES EXCLUDE REGEX "/src/processor/PluginEntry\\.cpp$|/src/host/")
list(FILTER QUILLMOX_HOST_SOURCES EXCLUDE REGEX "/src/host/HostMain\\.cpp$")
target_sources(quillmox_objects PRIVATE ${QUILLMOX_ENGINE_SOURCES})

include("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.cmake")
target_include_directories(quillmox_settings INTERFACE "${PROJECT_SOURCE_DIR}/src" "${QUILLMOX_GENERATED_DIR}")

# Debian's JUCE source has its bundled codecs removed; link the system's instead.
# An upstream JUCE checkout still carries them and needs nothing more.
set(QUILLMOX_SYSTEM_CODECS OFF)
if(NOT EXISTS "${QUILLMOX_JUCE_DIR}/modules/juce_audio_formats/codecs/flac")
    set(QUILLMOX_SYSTEM_CODECS ON)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QUILLMOX_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
    target_link_libraries(quillmox_settings INTERFACE PkgConfig::QUILLMOX_CODECS)
endif()

target_compile_definitions(quillmox_settings INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    QUILLMOX_VERSION="${PROJECT_VERSION}")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_libraries(quillmox_settings INTERFACE
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_link_libraries(quillmox_settings INTERFACE juce::juce_recommended_config_flags)

# The interface's faces. macOS draws with its own system family; elsewhere openly
# licensed faces from Debian's font packages (scripts/setup installs them) are built
# into the library, so text looks the same on every machine: the condensed family in
# its two weights and a fallback family for the symbols it lacks (src/platform/UiTypeface).
if(NOT APPLE)
    set(QUILLMOX_CONDENSED_FONT_DIR "/usr/share/fonts/truetype/roboto/unhinted" CACHE PATH
        "Folder of RobotoCondensed-Bold.ttf and RobotoCondensed-Medium.ttf (fonts-roboto-unhinted)")
    set(QUILLMOX_SYMBOL_FONT_DIR "/usr/share/fonts/truetype/dejavu" CACHE PATH
        "Folder of DejaVuSerif.ttf and DejaVuSerif-Bold.ttf (fonts-dejavu-core)")
    set(QUILLMOX_FONT_FILES
        "${QUILLMOX_CONDENSED_FONT_DIR}/RobotoCondensed-Bold.ttf"
        "${QUILLMOX_CONDENSED_FONT_DIR}/RobotoCondensed-Medium.ttf"
        "${QUILLMOX_SYMBOL_FONT_DIR}/DejaVuSerif.ttf"
        "${QUILLMOX_SYMBOL_FONT_DIR}/DejaVuSerif-Bold.ttf")
    foreach(font_file IN LISTS QUILLMOX_FONT_FILES)
        if(NOT EXISTS "${font_file}")
            message(FATAL_ERROR "The interface font ${font_file} is missing: run scripts/setup "
                                "(packages fonts-roboto-unhinted and fonts-dejavu-core).")
        endif()
    endforeach()
    juce_add_binary_data(quillmox_fonts NAMESPACE UiFontData HEADER_NAME UiFontData.h
                         SOURCES ${QUILLMOX_FONT_FILES})
    set_target_properties(quillmox_fonts PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN TRUE)
    target_link_libraries(quillmox_settings INTERFACE quillmox_fonts)
endif()

# The hosting switches: on for the hosting half of juce_audio_processors and for
# everything built on quillmox_host, off (JUCE's default) everywhere else.
set(QUILLMOX_HOSTING_DEFINITIONS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
target_compile_definitions(quillmox_processors_hosting PRIVATE ${QUILLMOX_HOSTING_DEFINITIONS})

# Our own code is built strictly; JUCE's sources are not ours to police.
set(QUILLMOX_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror=format-security -Werror=format)
set_source_files_properties(${QUILLMOX_ENGINE_SOURCES} ${QUILLMOX_HOST_SOURCES}
                            PROPERTIES COMPILE_OPTIONS "${QUILLMOX_WARNINGS}")

set(QUILLMOX_LIBRARY_PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

foreach(objects IN ITEMS quillmox_objects quillmox_processors quillmox_processors_hosting)
    target_link_libraries(${objects} PRIVATE quillmox_settings)
    set_target_properties(${objects} PROPERTIES ${QUILLMOX_LIBRARY_PROPERTIES})
endforeach()

add_library(quillmox_core STATIC
    $<TARGET_OBJECTS:quillmox_objects> $<TARGET_OBJECTS:quillmox_processors>)
add_library(quillmox_host STATIC
    $<TARGET_OBJECTS:quillmox_objects> $<TARGET_OBJECTS:quillmox_processors_hosting>
    ${QUILLMOX_HOST_SOURCES})
target_compile_definitions(quillmox_host PUBLIC ${QUILLMOX_HOSTING_DEFINITIONS})

# The offline host marks an LV2's run call as the plug-in's part of a block by standing
# in for lilv's instantiation (OfflineHost.cpp).
if(CMAKE_SYSTEM_NAME MATCHES "Linux|BSD")
    target_link_options(quillmox_host INTERFACE "LINKER:--wrap=lilv_plugin_instantiate")
endif()

foreach(library IN ITEMS quillmox_core quillmox_host)
    target_link_libraries(${library} PUBLIC quillmox_settings)
    set_target_properties(${library} PROPERTIES ${QUILLMOX_LIBRARY_PROPERTIES})
endforeach()

# MP3, M4A, AAC and CAF loops: CoreAudio reads them on macOS, FFmpeg on Linux.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QUILLMOX_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
    foreach(target IN ITEMS quillmox_objects quillmox_core quillmox_host)
        target_link_libraries(${target} PRIVATE PkgConfig::QUILLMOX_FFMPEG)
    endforeach()
endif()
