// Pictures of the full editor for people to look at: each scale the window opens at,
// both views, both themes.
#include "harness/FullEditorRig.h"

#include <gtest/gtest.h>

TEST (EditorPictures, TheFullEditorAtEveryOpeningScaleInBothViewsAndThemes)
{
    for (const double scale : { 0.6, 1.0, 2.0 })
        for (const bool advanced : { false, true })
            for (const bool dark : { false, true })
            {
                FullEditorRig rig;
                rig.processor.uiScale = scale;
                rig.processor.advanced = advanced;
                auto& editor = rig.open();
                editor.setDark (dark);
                const auto name = juce::String ("full-") + juce::String (scale, 1) + (advanced ? "-advanced" : "-simple")
                                  + (dark ? "-dark" : "-light") + ".png";
                const auto image = rig.paint();
                EXPECT_EQ (image.getWidth(), juce::roundToInt (848 * scale));
                EXPECT_TRUE (Artifacts::writePng (image, "full", name)) << name;
            }
}
