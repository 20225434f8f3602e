#pragma once

#include "lite/LiteEditor.h"

// The About overlay over the whole canvas, hidden until the name button opens it and
// never dimmed by bypass: the mark and name, the version line, three link rows (the
// donation page, the web site, the full edition's page), the manual and report
// buttons, and the SHOW TIPS and DARK MODE switches. A click on anything else closes it.
class LiteEditor::About : public juce::Component
{
public:
    explicit About (LiteEditor& owner);

    enum class Item { donate, website, full, manual, report, tips, dark, none };

    // The card's corner, an item's rectangle (its click area for the switches) and the
    // item under a point, in the overlay's coordinates.
    juce::Point<float> corner() const;
    juce::Rectangle<float> area (Item item) const;
    Item itemAt (juce::Point<float> p) const;

    // An item's text, and for the links their log line and address.
    static juce::String label (Item item);
    static juce::String address (Item item);

    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr const char* credit = "Made by Pelderwin, free for everyone";

private:
    void open (const char* logLine, Item item);

    LiteEditor& editor;
};
