/*
 * Paints the mark from back to front: bones, die face, die outline, pips. Shapes are laid out in
 * design units and moved to their place by one transform; the bones are built once and reused, the
 * die at each call.
 */
#include "look/ProductMark.h"

#include <vector>

namespace
{
    constexpr float boneWidth = 2.6f;
    constexpr float knuckle = 4.0f;
    constexpr float dieOutline = 2.0f;
    constexpr float pipDiameter = 2.9f;

    // The pieces of the two crossed bones in design units: each shaft's outline and two
    // knuckles at each end. They are filled one by one, so where they overlap no
    // winding rule can cut a hole.
    std::vector<juce::Path> makeBones()
    {
        juce::Path shaft;
        shaft.startNewSubPath (5.0f, 5.0f);
        shaft.lineTo (27.0f, 27.0f);

        std::vector<juce::Path> one (1);
        juce::PathStrokeType (boneWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
            .createStrokedPath (one.front(), shaft);
        // These are the top-left corners of the knuckles, not their centres: the first is centred
        // on (5.9, 3.4), beside the shaft's end at (5, 5).
        for (const auto& corner : { juce::Point<float> (3.9f, 1.4f), { 1.4f, 3.9f }, { 24.1f, 26.6f }, { 26.6f, 24.1f } })
        {
            juce::Path k;
            k.addEllipse (corner.x, corner.y, knuckle, knuckle);
            one.push_back (k);
        }

        auto both = one;
        // Maps x to 32 - x, so the shaft's end at (5, 5) lands on (27, 5) and the second bone
        // crosses the first.
        const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f).translated (ProductMark::designSize, 0.0f);
        for (auto p : one)
        {
            p.applyTransform (mirror);
            both.push_back (p);
        }
        return both;
    }

    const std::vector<juce::Path>& bones()
    {
        static const auto pieces = makeBones();
        return pieces;
    }
}

void ProductMark::draw (juce::Graphics& g, const Theme& theme, float x, float y, float size)
{
    const float s = size / designSize;
    // Scaling comes first, so x and y are not scaled: at size 64 and x 10, design x 16 lands on
    // 42.
    const auto t = juce::AffineTransform::scale (s).translated (x, y);

    g.setColour (theme.ink);
    for (const auto& piece : bones())
        g.fillPath (piece, t);

    juce::Path die;
    die.addRoundedRectangle (8.5f, 8.5f, 15.0f, 15.0f, 3.8f);
    g.setColour (theme.background);
    // Must follow the bones, as the face hides their crossing.
    g.fillPath (die, t);

    juce::Path outline;
    // The stroke is centred on the die's edge, so the outline reaches from 7.5 to 24.5 in design
    // units.
    juce::PathStrokeType (dieOutline).createStrokedPath (outline, die);
    g.setColour (theme.ink);
    g.fillPath (outline, t);

    const float d = pipDiameter * s;
    for (const auto& p : pips)
    {
        // Only the centre goes through the transform; the diameter was scaled separately above.
        const auto c = juce::Point<float> (p[0], p[1]).transformedBy (t);
        g.fillEllipse (c.x - d / 2.0f, c.y - d / 2.0f, d, d);
    }
}
