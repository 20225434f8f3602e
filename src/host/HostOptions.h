#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The command line of quillmox-host. Each option is one row of a table, so a new one
// is a new row and a new field.
class HostOptions
{
public:
    struct Setting
    {
        juce::String id, text;
    };

    juce::String edition { "lite" };
    bool editionGiven = false;
    juce::File plugin;
    juce::File input;
    juce::File output;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double tempo = 120.0;
    int sigNumerator = 4;
    int sigDenominator = 4;
    int bars = 8;
    std::vector<Setting> settings;
    int starter = 0; // counted from 1 as the loop menu shows them; 0 = not given
    juce::File loop;
    std::optional<std::uint32_t> rollSeed;
    juce::File state;           // a saved state restored before anything else
    juce::File saveState;       // where the state is written once the run is done
    bool thru = false;          // THRU armed before the song starts, as a click would
    int captureBars = 0;        // records this many bars of the --in track; 0 = no capture
    bool keep = false;          // KEEP on once the loop is rolled
    std::vector<int> lockSteps; // steps to lock, counted from 1
    int stepLoop = 0;           // the previous (-1) or next (+1) loop before playing

    // The drag-out render of the bone with this number once the run has played (0: the
    // pattern playing then); -1 = none.
    int renderBone = -1;

    // Opens the editor in a window instead of rendering and saves its picture here.
    juce::File editorShot;

    bool listParams = false;
    bool help = false;

    static constexpr const char* defaultOutputName = "quillmox-render.wav";

    // Parses the arguments after the program name; false with a one-line error.
    bool parse (const juce::StringArray& args, juce::String& error);

    bool inProcess() const { return plugin == juce::File(); }
    bool records() const { return thru || captureBars > 0; }
    // A loop named on the command line (or the roll of one): in process it is handed over
    // directly, to a loaded plug-in through a saved state.
    bool choosesLoop() const { return starter > 0 || loop != juce::File() || rollSeed.has_value(); }
    juce::File outputFile() const;

    static juce::String usage();

private:
    struct Option
    {
        const char* name;
        const char* valueName; // null for a flag
        const char* help;
        std::function<bool (HostOptions&, const juce::String& value, juce::String& error)> apply;
    };

    static const std::vector<Option>& table();
};
