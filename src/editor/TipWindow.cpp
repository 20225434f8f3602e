/*
 * Answers JUCE's tip lookup with an empty string while tips are off.
 */
#include "editor/TipWindow.h"

TipWindow::TipWindow (juce::Component* editor) : juce::TooltipWindow (editor, delayMs) {}

juce::String TipWindow::getTipFor (juce::Component& c)
{
    return tipsOn ? juce::TooltipWindow::getTipFor (c) : juce::String();
}
