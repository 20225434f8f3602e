#pragma once

#include <juce_core/juce_core.h>

namespace juce { class Component; }
struct Theme;

// The problem report: one JSON document on one line with the user's message, the
// plug-in, the host and the computer, the recent log and the system's recent crash
// reports that concern us, personal data and the user's names taken out. The report
// card sends it as it stands and saves the same text when sending fails.
class Report
{
public:
    // plugin: the edition's name; format: the wrapper's name of the running instance;
    // message: the user's text, already trimmed. Message thread. Never fails.
    static juce::String build (const juce::String& plugin, const juce::String& format, const juce::String& message);

    // Opens the report card over the editor's canvas, from an about panel (parent), which
    // it hides; with no parent above the panel the card goes into the panel itself.
    // plugin and format as for build; the card keeps a copy of the theme. Message thread.
    static void open (const juce::String& plugin, const juce::String& format, juce::Component* parent, const Theme& theme);

    // The name of a plug-in format by the framework's wrapper type (its index): "AU" for
    // an AudioUnit; empty beyond the known ones.
    static juce::String formatName (int wrapperType);

    // Limits, in characters (Unicode code points).
    static constexpr int messageLength = 8000;
    static constexpr int logLength = 614400;
    static constexpr int crashTextLength = 153600;

    static constexpr int crashesSent = 3;
    static constexpr juce::int64 crashMaxAgeMs = 14 * 24 * 60 * 60 * 1000LL;
    // A crash report is a few hundred kilobytes; a file far beyond that is none, and
    // reading it whole would stall the host.
    static constexpr juce::int64 crashFileMaxBytes = 16 * 1024 * 1024;
};
