#pragma once

#include <juce_core/juce_core.h>

// The value side of a NAME=value line in the files the system writes in shell syntax
// (os-release, user-dirs.dirs): "..." with backslash escapes, '...' taken as it stands,
// or a bare word.
namespace ShellValue
{
    juce::String unquote (const juce::String& valueSide);
}
