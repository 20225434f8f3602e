/*
 * Turns the command line of the tool into the fields of a HostOptions. A table holds a row for
 * each option with its name, its help and a function that checks the value and stores it; parse
 * looks each argument up there and usage prints the same rows. The small parsers at the top take a
 * whole string or refuse it, so trailing text never passes as part of a number. Rules between
 * options are checked after the last argument has been read, so the order on the command line does
 * not matter to them. The first failure ends the parse with one message.
 */
#include "host/HostOptions.h"

#include "loops/StarterLoops.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
    // The test for empty is needed because containsOnly is true for an empty string.
    bool isDigits (const juce::String& s)
    {
        return s.isNotEmpty() && s.containsOnly ("0123456789");
    }

    // Plain decimal numbers only: "120", "120.5", ".5"; no units, exponents or spaces.
    bool parseDecimal (const juce::String& text, double& value)
    {
        // The sign is cut off for the checks and put back from text at the end, so "-0.5" is read
        // as 0.5 and then negated. A second sign, as in "+-5", is left in s and fails the digit
        // test.
        auto s = text;
        if (s.startsWithChar ('+') || s.startsWithChar ('-'))
            s = s.substring (1);
        const int dot = s.indexOfChar ('.');
        const auto whole = dot < 0 ? s : s.substring (0, dot);
        const auto fraction = dot < 0 ? juce::String() : s.substring (dot + 1);
        // One side of the point may be empty, so "5." and ".5" pass while "." alone does not. In
        // "1.2.3" the fraction is "2.3", whose point is not a digit, so it is refused.
        if ((whole.isNotEmpty() && ! isDigits (whole)) || (fraction.isNotEmpty() && ! isDigits (fraction))
            || (whole.isEmpty() && fraction.isEmpty()))
            return false;
        value = (text.startsWithChar ('-') ? -1.0 : 1.0) * s.getDoubleValue();
        // Refuses a row of digits too long for a double, which would otherwise arrive as infinity.
        return std::isfinite (value);
    }

    // At most nine digits are taken: 999999999 fits an int, so getIntValue cannot overflow, while
    // ten digits might. Leading zeros count towards the nine. A sign with nothing after it leaves
    // an empty string and is refused.
    bool parseInteger (const juce::String& text, int& value)
    {
        const auto s = text.startsWithChar ('+') || text.startsWithChar ('-') ? text.substring (1) : text;
        if (! isDigits (s) || s.length() > 9)
            return false;
        value = (text.startsWithChar ('-') ? -1 : 1) * s.getIntValue();
        return true;
    }

    // A relative path is taken from the folder the program was started in; an absolute one stays
    // as it is.
    juce::File pathFrom (const juce::String& value)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (value);
    }

    // Parses into a local and writes out only when the value lies within lo and hi, both included,
    // so a refused value never reaches the option's field. lo, hi and out must agree on one
    // Number: a double field needs bounds such as 8000.0, an int field plain ones.
    template <typename Number, typename Parse>
    bool inRange (const char* name, const juce::String& value, Number lo, Number hi, Number& out,
                  Parse parse, juce::String& error)
    {
        Number v {};
        if (! parse (value, v))
        {
            error = juce::String (name) + (std::is_integral_v<Number> ? ": not a whole number: " : ": not a number: ") + value;
            return false;
        }
        if (v < lo || v > hi)
        {
            // Shows the bounds as whole numbers for both types: --rate 100 gives "--rate: 100 is
            // out of range (8000 to 384000)".
            const auto text = [] (Number n) { return std::is_integral_v<Number> ? juce::String (n) : juce::String ((double) n, 0); };
            error = juce::String (name) + ": " + value + " is out of range (" + text (lo) + " to " + text (hi) + ")";
            return false;
        }
        out = v;
        return true;
    }

    // A roll seed as the dice take it: decimal 0 to 2^32 - 1, leading zeros allowed.
    bool parseSeed (const juce::String& text, std::uint32_t& seed)
    {
        if (! isDigits (text))
            return false;
        // Zeros are stripped before the length is checked, so 0000000000042 is 42. A seed of "0"
        // becomes an empty string here, which reads as 0 below.
        const auto digits = text.trimCharactersAtStart ("0");
        // Ten digits are the length of 4294967295. Anything that passes is at most 9999999999,
        // which fits the 64-bit value, so the comparison below sees the true number and not one
        // that wrapped round.
        if (digits.length() > 10)
            return false;
        const auto value = digits.getLargeIntValue();
        if (value > (juce::int64) UINT32_MAX)
            return false;
        seed = (std::uint32_t) value;
        return true;
    }

    // Needs both parts before it writes either, so a bad denominator does not leave half a
    // signature behind. A second slash ends up in the denominator's text and fails there; spaces
    // are refused too.
    bool parseSignature (const juce::String& value, int& numerator, int& denominator)
    {
        const int slash = value.indexOfChar ('/');
        int n = 0, d = 0;
        if (slash < 0 || ! parseInteger (value.substring (0, slash), n) || ! parseInteger (value.substring (slash + 1), d))
            return false;
        // d & (d - 1) clears the lowest set bit, which leaves 0 only for a power of two: 8 & 7 is
        // 0 and passes, 6 & 5 is 4 and fails.
        if (n < 1 || n > 32 || d < 1 || d > 32 || (d & (d - 1)) != 0)
            return false;
        numerator = n;
        denominator = d;
        return true;
    }
}

//==============================================================================
const std::vector<HostOptions::Option>& HostOptions::table()
{
    // Built once, at the first call, and shared by every HostOptions, so the functions capture
    // nothing and get the object to fill as an argument. A row with a null value name is a flag:
    // parse takes no further argument for it and passes an empty value. The order of the rows is
    // the order of the help.
    static const std::vector<Option> options {
        { "--edition", "lite|full", "the edition to run in process (default lite)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              if (v != "lite" && v != "full")
              {
                  e = "--edition: expected lite or full, got " + v;
                  return false;
              }
              o.edition = v;
              // The default is already "lite", so the text alone cannot tell whether the option
              // was given; parse needs this to refuse it together with --plugin.
              o.editionGiven = true;
              return true;
          } },
        { "--plugin", "PATH", "a built .vst3 or .lv2 bundle to load instead",
          [] (HostOptions& o, const juce::String& v, juce::String&) { o.plugin = pathFrom (v); return true; } },
        { "--in", "FILE", "the track fed to the plug-in from its start (default silence)",
          [] (HostOptions& o, const juce::String& v, juce::String&) { o.input = pathFrom (v); return true; } },
        { "--out", "FILE.wav", "the 24-bit WAV to write (default ./quillmox-render.wav)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              if (! v.endsWithIgnoreCase (".wav"))
              {
                  e = "--out: expected a .wav file name, got " + v;
                  return false;
              }
              o.output = pathFrom (v);
              return true;
          } },
        { "--rate", "HZ", "sample rate, 8000 to 384000 (default 48000)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          { return inRange ("--rate", v, 8000.0, 384000.0, o.sampleRate, parseDecimal, e); } },
        { "--block", "N", "block size in samples, 1 to 65536 (default 512)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          { return inRange ("--block", v, 1, 65536, o.blockSize, parseInteger, e); } },
        { "--tempo", "BPM", "tempo, 1 to 999 (default 120)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          { return inRange ("--tempo", v, 1.0, 999.0, o.tempo, parseDecimal, e); } },
        { "--sig", "N/D", "time signature (default 4/4)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              if (parseSignature (v, o.sigNumerator, o.sigDenominator))
                  return true;
              e = "--sig: expected N/D with N 1 to 32 and D a power of two up to 32, got " + v;
              return false;
          } },
        { "--bars", "N", "bars to render from bar 1, 1 to 1000 (default 8)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          { return inRange ("--bars", v, 1, 1000, o.bars, parseInteger, e); } },
        { "--set", "ID=TEXT", "sets a parameter through its own text parser (repeatable)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              // Split at the first equals sign, so "a=b=c" sets a to "b=c". An empty id is
              // refused, an empty text as in "a=" is let through.
              const int eq = v.indexOfChar ('=');
              if (eq <= 0)
              {
                  e = "--set: expected ID=TEXT, got " + v;
                  return false;
              }
              // Repeated settings are appended, even for the same id, and HostTool applies them in
              // this order.
              o.settings.push_back ({ v.substring (0, eq), v.substring (eq + 1) });
              return true;
          } },
        { "--starter", "N", "plays starter loop N, counted from 1 (default 1)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              const int count = StarterLoops::count();
              int n = 0;
              if (parseInteger (v, n) && n >= 1 && n <= count)
              {
                  o.starter = n;
                  return true;
              }
              e = "--starter: expected a starter loop number from 1 to " + juce::String (count) + ", got " + v;
              return false;
          } },
        { "--loop", "FILE", "plays an audio file as the loop instead",
          [] (HostOptions& o, const juce::String& v, juce::String&) { o.loop = pathFrom (v); return true; } },
        { "--roll", "SEED", "rolls the loop's pattern once with this seed, 0 to 4294967295",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              std::uint32_t seed = 0;
              if (! parseSeed (v, seed))
              {
                  e = "--roll: expected a seed from 0 to 4294967295, got " + v;
                  return false;
              }
              // The field is an optional, so seed 0 is a real roll and not the same as no --roll.
              o.rollSeed = seed;
              return true;
          } },
        { "--state", "FILE", "restores a saved state (the host's blob, as --save-state writes it) first",
          [] (HostOptions& o, const juce::String& v, juce::String&) { o.state = pathFrom (v); return true; } },
        { "--save-state", "FILE", "writes the plug-in's saved state to FILE once the run is done",
          [] (HostOptions& o, const juce::String& v, juce::String&) { o.saveState = pathFrom (v); return true; } },
        { "--thru", nullptr, "arms THRU before the song starts, as a click would: the track becomes the loop",
          [] (HostOptions& o, const juce::String&, juce::String&) { o.thru = true; return true; } },
        { "--capture", "BARS", "records BARS bars (1 to 8) of the --in track, which become the loop",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          { return inRange ("--capture", v, 1, 8, o.captureBars, parseInteger, e); } },
        { "--keep", nullptr, "switches KEEP on once the loop is rolled: the pattern stays",
          [] (HostOptions& o, const juce::String&, juce::String&) { o.keep = true; return true; } },
        { "--lock", "STEPS", "locks these steps, counted from 1 and separated by commas (1,5,9)",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              // Spaces round a number are trimmed, so "1, 5" works when it comes as one argument.
              // An empty part, as in "1,,9", has no digits and is refused.
              for (const auto& part : juce::StringArray::fromTokens (v, ",", ""))
              {
                  int step = 0;
                  if (! parseInteger (part.trim(), step) || step < 1 || step > 256)
                  {
                      e = "--lock: expected step numbers from 1 to 256 separated by commas, got " + v;
                      return false;
                  }
                  // Repeats are kept, also from a second --lock. That does no harm, because
                  // playLoop toggles a step only when it is not locked yet.
                  o.lockSteps.push_back (step);
              }
              return true;
          } },
        { "--step-loop", "+1|-1", "plays the next (+1) or previous (-1) loop instead",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              if (v != "+1" && v != "1" && v != "-1")
              {
                  e = "--step-loop: expected +1 or -1, got " + v;
                  return false;
              }
              // A plain "1" is let through above and lands here as +1.
              o.stepLoop = v == "-1" ? -1 : 1;
              return true;
          } },
        { "--render-bone", "N", "then writes bone N of the pile (0: the pattern playing) as its drag-out WAV",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          { return inRange ("--render-bone", v, 0, 999999999, o.renderBone, parseInteger, e); } },

        { "--editor-shot", "FILE.png", "instead of rendering, opens the editor in a window for a second and saves its picture",
          [] (HostOptions& o, const juce::String& v, juce::String& e)
          {
              if (! v.endsWithIgnoreCase (".png"))
              {
                  e = "--editor-shot: expected a .png file name, got " + v;
                  return false;
              }
              o.editorShot = pathFrom (v);
              return true;
          } },

        { "--list-params", nullptr, "prints ID, name and value of each host-visible parameter",
          [] (HostOptions& o, const juce::String&, juce::String&) { o.listParams = true; return true; } },
        { "--help", nullptr, "prints this help",
          [] (HostOptions& o, const juce::String&, juce::String&) { o.help = true; return true; } },
    };
    return options;
}

// Reads from left to right and stops at the first error, with the fields set so far left as they
// are. A repeated option overwrites its field, except --set and --lock, which add to their lists.
bool HostOptions::parse (const juce::StringArray& args, juce::String& error)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto& options = table();
        // Names must match exactly, case included. A joined form such as --rate=48000 finds no row
        // and is reported as unknown.
        const auto option = std::find_if (options.begin(), options.end(),
                                          [&arg] (const Option& o) { return arg == o.name; });
        if (option == options.end())
        {
            error = arg.startsWith ("-") ? "unknown option: " + arg : "unexpected argument: " + arg;
            return false;
        }

        juce::String value;
        if (option->valueName != nullptr)
        {
            // The next argument is the value whatever it looks like. That is what lets
            // "--step-loop -1" work, and also why "--out --bars" complains that --bars is not a
            // .wav name.
            if (i + 1 >= args.size())
            {
                error = "missing value for " + arg;
                return false;
            }
            value = args[++i];
            // Refused here for all options at once, so the functions that read their value need no
            // test for an empty one.
            if (value.isEmpty())
            {
                error = "empty value for " + arg;
                return false;
            }
        }

        if (! option->apply (*this, value, error))
            return false;
    }

    // These checks run even with --help, so a command line that contradicts itself gets the error
    // and not the help.
    if (editionGiven && ! inProcess())
    {
        error = "--edition and --plugin cannot be used together";
        return false;
    }

    // A default File stands for "not given" throughout, and starter is 0 until a number from 1 is
    // set.
    if (starter > 0 && loop != juce::File())
    {
        error = "--starter and --loop cannot be used together";
        return false;
    }

    // What a click or an edit would do goes to the processor itself.
    const char* engineOption = thru ? "--thru" : captureBars > 0 ? "--capture" : keep ? "--keep"
                             : ! lockSteps.empty() ? "--lock" : stepLoop != 0 ? "--step-loop" : nullptr;
    // When several of these are given, the message names only the first in the order above: --keep
    // and --thru with --plugin report --thru.
    if (engineOption != nullptr && ! inProcess())
    {
        error = juce::String (engineOption) + " cannot be used with --plugin: it works in process only";
        return false;
    }

    // The render is the processor's own: a loaded bundle has no way to be asked for one.
    if (renderBone >= 0 && ! inProcess())
    {
        // The test is for 0 and up because bone 0, the pattern playing, is a real request; -1
        // means none.
        error = "--render-bone cannot be used with --plugin: it works in process only";
        return false;
    }

    // The shot renders nothing, so nothing that only a render uses goes with it.
    if (editorShot != juce::File())
    {
        // --list-params is among these because HostTool returns its list before it gets to the
        // shot, which would then never be taken.
        const char* renderOption = output != juce::File() ? "--out" : input != juce::File() ? "--in"
                                 : thru ? "--thru" : captureBars > 0 ? "--capture" : renderBone >= 0 ? "--render-bone"
                                 : listParams ? "--list-params" : nullptr;
        if (renderOption != nullptr)
        {
            error = juce::String (renderOption) + " cannot be used with --editor-shot: it renders nothing";
            return false;
        }
    }

    // Without a track there would be only silence to record.
    if (captureBars > 0 && input == juce::File())
    {
        error = "--capture needs an --in track to record";
        return false;
    }
    return true;
}

juce::File HostOptions::outputFile() const
{
    // The default name is filled in here and not in the field, so that parse can still tell
    // whether --out was given.
    return output != juce::File() ? output : juce::File::getCurrentWorkingDirectory().getChildFile (defaultOutputName);
}

juce::String HostOptions::usage()
{
    juce::String text = "usage: quillmox-host [options]\n"
                        "Renders bars of a song through QUILLMOX, playing from bar 1, into a WAV file.\n"
                        "In process it dices a loop over the bars (starter loop 1 unless told), with THRU off.\n";
    for (const auto& o : table())
    {
        auto left = juce::String ("  ") + o.name + (o.valueName != nullptr ? juce::String (" ") + o.valueName : juce::String());
        text << left.paddedRight (' ', 24) << o.help << "\n";
    }
    return text;
}
