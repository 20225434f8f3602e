// The product mark and its throw: two crossed bones behind a die. The bones fly apart
// sideways, shrink and spin back while the die jumps, turns a full circle with a small
// overshoot and lands.
#include "lite/LiteEditor.h"

#include "look/Theme.h"

#include <algorithm>
#include <array>

namespace
{
    constexpr float markUnits = 200.0f;
    constexpr float markCentre = 100.0f;

    // The bone: a thick line between two knobbed ends, in mark units.
    constexpr float boneWidth = 15.0f;
    constexpr float knobDiameter = 25.0f;

    // The die: a rounded square; its face's 100 units mapped onto the 94-unit body.
    constexpr float dieOrigin = 53.0f, dieSide = 94.0f, dieCorner = 22.0f, dieOutline = 8.0f;
    constexpr float faceScale = dieSide / 100.0f;
    constexpr float pipDiameter = 17.2f;

    juce::Path bonePath()
    {
        juce::Path line;
        line.startNewSubPath (34.0f, 34.0f);
        line.lineTo (166.0f, 166.0f);
        juce::Path bone;
        juce::PathStrokeType (boneWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (bone, line);
        for (const auto corner : { juce::Point<float> (24.5f, 9.5f), { 9.5f, 24.5f }, { 150.5f, 165.5f }, { 165.5f, 150.5f } })
            bone.addEllipse (corner.x, corner.y, knobDiameter, knobDiameter);
        bone.setUsingNonZeroWinding (true);
        return bone;
    }

    // Turned and scaled about the mark's centre, then moved by the key.
    juce::AffineTransform motion (const LiteEditor::Key& k, float angleDeg, float dx)
    {
        return juce::AffineTransform::translation (-markCentre, -markCentre)
            .scaled (k.scale)
            .rotated (juce::degreesToRadians (angleDeg))
            .translated (markCentre + dx, markCentre + k.dy);
    }

    using Pips = std::vector<juce::Point<float>>;

    const Pips& pipsOf (int face)
    {
        static const std::array<Pips, 6> faces {
            Pips { { 50, 50 } },
            Pips { { 30, 30 }, { 70, 70 } },
            Pips { { 28, 28 }, { 50, 50 }, { 72, 72 } },
            Pips { { 30, 30 }, { 70, 30 }, { 30, 70 }, { 70, 70 } },
            Pips { { 28, 28 }, { 72, 28 }, { 50, 50 }, { 28, 72 }, { 72, 72 } },
            Pips { { 30, 26 }, { 70, 26 }, { 30, 50 }, { 70, 50 }, { 30, 74 }, { 70, 74 } },
        };
        return faces[(size_t) (std::clamp (face, 1, 6) - 1)];
    }
}

const juce::Rectangle<float> LiteEditor::markBox { 120.0f, 57.0f, 200.0f, 200.0f };

const std::vector<LiteEditor::Key> LiteEditor::boneKeys {
    { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
    { 0.35f, -150.0f, -30.0f, -200.0f, 0.62f },
    { 0.62f, -150.0f, 14.0f, -310.0f, 0.62f },
    { 1.0f, 0.0f, 0.0f, -360.0f, 1.0f },
};

const std::vector<LiteEditor::Key> LiteEditor::dieKeys {
    { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f },
    { 0.15f, 0.0f, -26.0f, 90.0f, 1.08f },
    { 0.35f, 0.0f, -34.0f, 250.0f, 1.12f },
    { 0.6f, 0.0f, -6.0f, 380.0f, 1.02f },
    { 0.75f, 0.0f, 4.0f, 352.0f, 0.97f },
    { 0.88f, 0.0f, -3.0f, 362.0f, 1.0f },
    { 1.0f, 0.0f, 0.0f, 360.0f, 1.0f },
};

LiteEditor::Key LiteEditor::sampleKeys (const std::vector<Key>& keys, float t)
{
    if (t < 0.0f || keys.empty())
        return { t, 0.0f, 0.0f, 0.0f, 1.0f };

    auto at = [t] (const Key& k) { return Key { t, k.dx, k.dy, k.angleDeg, k.scale }; };
    if (t <= keys.front().t)
        return at (keys.front());

    for (size_t i = 1; i < keys.size(); ++i)
    {
        const auto& k = keys[i];
        if (k.t < t)
            continue;
        const auto& p = keys[i - 1];
        const float u = (t - p.t) / std::max (k.t - p.t, 0.0001f);
        const float w = (3.0f - 2.0f * u) * u * u;
        // Weighted from both ends, so a key's own time gives exactly its values.
        auto mix = [w] (float a, float b) { return a * (1.0f - w) + b * w; };
        return { t, mix (p.dx, k.dx), mix (p.dy, k.dy), mix (p.angleDeg, k.angleDeg), mix (p.scale, k.scale) };
    }
    return at (keys.back());
}

void LiteEditor::drawMark (juce::Graphics& g, juce::Rectangle<float> box, const Theme& theme, float t, int face)
{
    const float s = box.getWidth() / markUnits;
    const auto toBox = juce::AffineTransform::scale (s).translated (box.getX(), box.getY());

    const auto bone = bonePath();
    const auto b = sampleKeys (boneKeys, t);
    g.setColour (theme.ink);
    g.fillPath (bone, motion (b, b.angleDeg, b.dx).followedBy (toBox));
    // The second bone is the first's mirror image about the mark's upright middle, its
    // motion mirrored too: at rest they cross, thrown they fly apart to either side.
    const auto mirror = juce::AffineTransform (-1.0f, 0.0f, markUnits, 0.0f, 1.0f, 0.0f);
    g.fillPath (bone, mirror.followedBy (motion (b, -b.angleDeg, -b.dx)).followedBy (toBox));

    const auto d = sampleKeys (dieKeys, t);
    const auto dieMotion = motion (d, d.angleDeg, d.dx).followedBy (toBox);
    juce::Path body;
    body.addRoundedRectangle (dieOrigin, dieOrigin, dieSide, dieSide, dieCorner);
    g.setColour (theme.panel);
    g.fillPath (body, dieMotion);

    // Stroked in mark units and then moved, so the outline scales with the die.
    juce::Path outline;
    juce::PathStrokeType (dieOutline, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (outline, body);
    g.setColour (theme.ink);
    g.fillPath (outline, dieMotion);

    juce::Path pips;
    for (const auto p : pipsOf (face))
        pips.addEllipse (dieOrigin + faceScale * p.x - pipDiameter / 2.0f, dieOrigin + faceScale * p.y - pipDiameter / 2.0f,
                         pipDiameter, pipDiameter);
    g.fillPath (pips, dieMotion);
}
