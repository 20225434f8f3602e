// The product mark and its throw: the keyframes as they are sampled, where the bones and
// the die are drawn at rest and mid-throw, and the faces.
#include "lite/LiteEditor.h"
#include "harness/Artifacts.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int canvas = 600;
    // The mark's 200 units at 1:1, in the middle of a picture wide enough to show where
    // the bones fly out of the box.
    const juce::Rectangle<float> box { 200.0f, 150.0f, 200.0f, 200.0f };

    juce::Image draw (float t, int face, juce::Rectangle<float> into = box, const Theme& theme = Theme::light())
    {
        juce::Image image (juce::Image::ARGB, canvas, canvas / 4 * 3, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (theme.background);
        LiteEditor::drawMark (g, into, theme, t, face);
        return image;
    }

    // The colour of the pixel that holds a point of the mark, in mark units.
    juce::Colour at (const juce::Image& image, float x, float y, juce::Rectangle<float> into = box)
    {
        const float s = into.getWidth() / 200.0f;
        return image.getPixelAt ((int) std::floor (into.getX() + s * x), (int) std::floor (into.getY() + s * y));
    }

    // Die units of a pip centre on the resting die, in mark units.
    juce::Point<float> pip (float px, float py) { return { 53.0f + 0.94f * px, 53.0f + 0.94f * py }; }

    void expectKey (const LiteEditor::Key& k, float dx, float dy, float angle, float scale, const char* what)
    {
        EXPECT_FLOAT_EQ (k.dx, dx) << what;
        EXPECT_FLOAT_EQ (k.dy, dy) << what;
        EXPECT_FLOAT_EQ (k.angleDeg, angle) << what;
        EXPECT_FLOAT_EQ (k.scale, scale) << what;
    }
}

TEST (LiteMark, KeysAreEasedBetweenKeyframesAndHeldOutsideThem)
{
    struct Case { const char* what; const std::vector<LiteEditor::Key>* keys; float t; float dx, dy, angle, scale; };
    const auto* bones = &LiteEditor::boneKeys;
    const auto* die = &LiteEditor::dieKeys;
    // Halfway between two keys the smoothstep weight is exactly 1/2; a quarter of the way, 5/32.
    const Case cases[] = {
        { "at rest", bones, -1.0f, 0, 0, 0, 1 },
        { "at rest, whatever the table", die, -0.01f, 0, 0, 0, 1 },
        { "the start", bones, 0.0f, 0, 0, 0, 1 },
        { "a key's own time", bones, 0.35f, -150, -30, -200, 0.62f },
        { "a key's own time", die, 0.6f, 0, -6, 380, 1.02f },
        { "the last key", die, 1.0f, 0, 0, 360, 1 },
        { "beyond the last key", bones, 1.5f, 0, 0, -360, 1 },
        { "halfway", bones, 0.175f, -75, -15, -100, 0.81f },
        { "a quarter of the way", die, 0.0375f, 0, -26.0f * 5 / 32, 90.0f * 5 / 32, 1.0f + 0.08f * 5 / 32 },
    };
    for (const auto& c : cases)
    {
        const auto k = LiteEditor::sampleKeys (*c.keys, c.t);
        expectKey (k, c.dx, c.dy, c.angle, c.scale, c.what);
    }
    EXPECT_FLOAT_EQ (LiteEditor::markBox.getX(), 120.0f);
    EXPECT_FLOAT_EQ (LiteEditor::markBox.getY(), 57.0f);
    EXPECT_FLOAT_EQ (LiteEditor::markBox.getWidth(), 200.0f);
}

TEST (LiteMark, AtRestTheBonesCrossBehindAnUprightDie)
{
    const auto& t = Theme::light();
    const auto still = draw (-1.0f, 2);
    // The die's body, its outline, and a bone's knob past its corner.
    EXPECT_EQ (at (still, 100, 100), t.panel);
    EXPECT_EQ (at (still, 100, 55), t.ink);      // the top edge's 8-unit outline
    EXPECT_EQ (at (still, 30, 30), t.ink);       // the bone's end between its knobs
    EXPECT_EQ (at (still, 170, 30), t.ink);      // and the mirrored one's
    EXPECT_EQ (at (still, 100, 20), t.background);
    // Face 2: its two pips, nothing at the centre.
    EXPECT_EQ (at (still, pip (30, 30).x, pip (30, 30).y), t.ink);
    EXPECT_EQ (at (still, pip (70, 70).x, pip (70, 70).y), t.ink);
    EXPECT_EQ (at (still, pip (70, 30).x, pip (70, 30).y), t.panel);

    // A full turn later the mark is as it was at rest.
    const auto landed = draw (1.0f, 2);
    int differing = 0;
    for (int y = 0; y < still.getHeight(); ++y)
        for (int x = 0; x < still.getWidth(); ++x)
        {
            const auto a = still.getPixelAt (x, y), b = landed.getPixelAt (x, y);
            // Edges along the 45-degree bones may shade a step apart; a moved part would not.
            differing += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) > 64 ? 1 : 0;
        }
    EXPECT_EQ (differing, 0);
    Artifacts::writePng (still, "lite", "mark-rest.png");
}

TEST (LiteMark, MidThrowTheBonesFlyOutOfTheBoxAndAreNotClipped)
{
    const auto& t = Theme::light();
    const auto image = draw (0.35f, 2);
    Artifacts::writePng (image, "lite", "mark-0.35.png");

    // The bones' centres at (-50, 70) and (250, 70) in mark units: outside the box.
    EXPECT_EQ (at (image, -50, 70), t.ink);
    EXPECT_EQ (at (image, 250, 70), t.ink);
    // Along each bone (0.62 times its 93-unit half-length at -200 degrees, mirrored) it is ink too.
    const float half = 0.62f * 60.0f;
    const float a = juce::degreesToRadians (45.0f - 200.0f);
    EXPECT_EQ (at (image, -50 + half * std::cos (a), 70 + half * std::sin (a)), t.ink);
    EXPECT_EQ (at (image, 250 - half * std::cos (a), 70 + half * std::sin (a)), t.ink);
    // The die jumped 34 units and grew; its middle is body (face 2 has no centre pip).
    EXPECT_EQ (at (image, 100, 66), t.panel);
    EXPECT_EQ (at (image, 100, 150), t.background);
}

TEST (LiteMark, FacesOutsideOneToSixShowTheNearestFace)
{
    const auto& t = Theme::light();
    // The one pip of face 1 and the six of face 6.
    const juce::Point<float> all[] = { pip (50, 50), pip (30, 26), pip (70, 26), pip (30, 50),
                                       pip (70, 50), pip (30, 74), pip (70, 74) };
    struct Case { int face; std::vector<bool> inked; };
    const Case cases[] = {
        { -3, { true, false, false, false, false, false, false } },
        { 0, { true, false, false, false, false, false, false } },
        { 1, { true, false, false, false, false, false, false } },
        { 6, { false, true, true, true, true, true, true } },
        { 9, { false, true, true, true, true, true, true } },
    };
    for (const auto& c : cases)
    {
        const auto image = draw (-1.0f, c.face);
        for (size_t i = 0; i < std::size (all); ++i)
            EXPECT_EQ (at (image, all[i].x, all[i].y), c.inked[i] ? t.ink : t.panel) << "face " << c.face << ", pip " << i;
    }
}

TEST (LiteMark, ASmallBoxDrawsTheSameMarkScaledStrokesIncluded)
{
    const auto& t = Theme::dark();
    const juce::Rectangle<float> small { 40.0f, 40.0f, 56.0f, 56.0f };
    const auto image = draw (-1.0f, 5, small, t);
    EXPECT_EQ (at (image, 100, 100, small), t.ink);       // the centre pip
    EXPECT_EQ (at (image, 70, 100, small), t.panel);      // body between pips
    EXPECT_EQ (at (image, 100, 51, small), t.ink);        // the outline, 8 units = 2.24 pixels wide
    EXPECT_EQ (at (image, 100, 62, small), t.panel);
    EXPECT_EQ (at (image, 100, 20, small), t.background);
    EXPECT_EQ (at (image, 30, 30, small), t.ink);         // a bone's end
}
