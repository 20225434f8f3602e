#pragma once

#include <juce_core/juce_core.h>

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
