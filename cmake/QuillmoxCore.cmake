# One static library holds JUCE's modules and the whole engine, compiled once per
# configuration. The two plug-ins, the tests, the benchmarks and the host tool all
# link it; only the plug-in client code is compiled per plug-in.

set(QUILLMOX_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices
    juce_audio_utils juce_dsp)

add_library(quillmox_core STATIC)

# JUCE's module targets carry their .cpp files as interface sources, so every target
# linking them would compile the modules again. Move those sources into this library
# and leave the module targets with only their headers, definitions and system links.
foreach(module IN LISTS QUILLMOX_JUCE_MODULES)
    get_target_property(module_sources ${module} INTERFACE_SOURCES)
    if(module_sources)
        target_sources(quillmox_core PRIVATE ${module_sources})
    endif()
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "")
    target_link_libraries(quillmox_core PUBLIC juce::${module})
endforeach()

file(GLOB_RECURSE QUILLMOX_ENGINE_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/*.cpp")
# Per-plug-in entry and the host tool's main are not part of the shared library.
list(FILTER QUILLMOX_ENGINE_SOURCES EXCLUDE REGEX "/src/processor/PluginEntry\\.cpp$|/src/host/HostMain\\.cpp$")
target_sources(quillmox_core PRIVATE ${QUILLMOX_ENGINE_SOURCES})

target_include_directories(quillmox_core PUBLIC "${PROJECT_SOURCE_DIR}/src")

# Debian's JUCE source has its bundled codecs removed; link the system's instead.
# An upstream JUCE checkout still carries them and needs nothing more.
set(QUILLMOX_SYSTEM_CODECS OFF)
if(NOT EXISTS "${QUILLMOX_JUCE_DIR}/modules/juce_audio_formats/codecs/flac")
    set(QUILLMOX_SYSTEM_CODECS ON)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QUILLMOX_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
    target_link_libraries(quillmox_core PUBLIC PkgConfig::QUILLMOX_CODECS)
endif()

target_compile_definitions(quillmox_core PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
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
    target_link_libraries(quillmox_core PUBLIC
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# MP3, M4A, AAC and CAF loops: CoreAudio reads them on macOS, FFmpeg on Linux.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QUILLMOX_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
    target_link_libraries(quillmox_core PRIVATE PkgConfig::QUILLMOX_FFMPEG)
endif()

target_link_libraries(quillmox_core PUBLIC juce::juce_recommended_config_flags)

# Our own code is built strictly; JUCE's sources are not ours to police.
set(QUILLMOX_WARNINGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror=format-security -Werror=format)
set_source_files_properties(${QUILLMOX_ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS "${QUILLMOX_WARNINGS}")

set_target_properties(quillmox_core PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
