/*
 * Runs onClick when a press that began here ends within the bounds, so dragging off cancels it.
 */
#include "editor/AboutHotspot.h"

AboutHotspot::AboutHotspot()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("About QUILLMOX");
}

void AboutHotspot::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight() && onClick)
        onClick();
}
