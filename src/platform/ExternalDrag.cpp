/*
 * Checks that the file exists, then hands its full path to the system's drag or the test function,
 * whose result is returned unchanged.
 */
#include "platform/ExternalDrag.h"

ExternalDrag::Performer ExternalDrag::performForTests;

bool ExternalDrag::start (const juce::File& file, juce::Component* source)
{
    if (! file.existsAsFile())
        return false;

    const juce::StringArray files (file.getFullPathName());
    constexpr bool canMoveFiles = false; // the render stays where we wrote it

    if (performForTests)
        return performForTests (files, canMoveFiles, source);

    return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, source);
}
