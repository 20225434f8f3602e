#pragma once

#include "processor/Log.h"
#include "processor/PluginProcessor.h"
#include "TestHome.h"

#include <gtest/gtest.h>

// Gives each test its own log file and puts the process-wide statics back afterwards,
// so a full-edition test never logs or saves as LITE after a LITE one ran.
class EditionFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        savedName = Log::name;
        savedLiteFolders = QuillmoxProcessor::liteFolders;
        logFile = TestHome::folder().getChildFile ("logs").getNonexistentChildFile ("test", ".log");
        Log::fileForTests = logFile;
    }

    void TearDown() override
    {
        Log::fileForTests = juce::File();
        Log::name = savedName;
        QuillmoxProcessor::liteFolders = savedLiteFolders;
    }

    juce::StringArray logLines() const
    {
        auto lines = juce::StringArray::fromLines (logFile.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File logFile;

private:
    juce::String savedName;
    bool savedLiteFolders = false;
};
