#pragma once

#include "processor/Log.h"
#include "processor/PluginProcessor.h"
#include "TestHome.h"

#include <gtest/gtest.h>

// Gives each test its own log file. The test program puts the process-wide statics
// back around every test (tests/main.cpp).
class EditionFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        logFile = TestHome::folder().getChildFile ("logs").getNonexistentChildFile ("test", ".log");
        Log::fileForTests = logFile;
    }

    juce::StringArray logLines() const
    {
        auto lines = juce::StringArray::fromLines (logFile.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File logFile;
};
