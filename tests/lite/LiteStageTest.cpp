// The canvas's lines and the stage: the status line for every state of the processor,
// the message line and its dot, "BYPASSED", and what a click on the die does.
#include "LiteRig.h"
#include "editor/PluginEditor.h"
#include "harness/SyntheticMouse.h"
#include "lite/Content.h"
#include "lite/Stage.h"
#include "look/SpacedTextProbe.h"
#include "look/ThemeSetting.h"

namespace
{
    // Reads the canvas back as texts with their baselines and as pixels. The tests write the
    // processor's fields directly, then paint, so no audio or host has to run.
    class LiteStage : public LiteRig
    {
    protected:
        // The canvas's own painting (no children), with every text it drew.
        juce::Image paintCanvas (SpacedTextProbe& probe)
        {
            // One probe serves every case of a loop, so texts of an earlier painting must go first
            // or textOn could find a line of the case before.
            probe.clear();
            // At 440 x 440 one pixel is one design pixel, so the baselines and sample points in
            // the tests need no scaling. paint() is called on the content itself and so leaves out
            // its children.
            juce::Image image (juce::Image::ARGB, 440, 440, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            editor->content->paint (g);
            return image;
        }

        // The text drawn on a baseline, or "(none)".
        static juce::String textOn (const SpacedTextProbe& probe, float baseline)
        {
            // The exact float comparison works because the baselines asked for are plain literals
            // such as 270 and 402. The first text drawn on the line wins.
            for (const auto& d : probe.drawn())
                if (d.y == baseline)
                    return d.text;
            return "(none)";
        }

        // The log also holds lines from setting up, so tests compare this count before and after a
        // click and don't expect a fixed number.
        int moves() const { return logLines().size(); }
    };

    // The two bytes are one middle dot in UTF-8. They have to go through fromUTF8, as
    // juce::String's plain char constructor is meant for ASCII only.
    const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

    // The sum of the three channel differences, from 0 for equal colours to 765 for black against
    // white. Alpha is left out, so it suits opaque pixels only.
    int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }
}

TEST_F (LiteStage, TheStatusLineSaysWhatAClickDoesOrWhatTheRecordingDoes)
{
    // set runs after open(), so a case may use the editor as well as the processor. status is a
    // juce::String because some of the texts are joined with dot.
    struct Case { const char* what; std::function<void()> set; juce::String status; };
    // The pair 30.5 and 31.5 pins rounding to the even neighbour, giving 30 and 32. Rounding
    // halves up would give 31 and 32, so the first of the two would catch it.
    const Case cases[] = {
        { "a fresh instance, the song stopped", [] {}, "THRU: PLAY THE SONG TO RECORD" },
        { "armed, playing, no bar line yet", [this] { proc->playing = true; }, "THRU: RECORDS FROM THE NEXT BAR" },
        { "waiting for sound", [this] { proc->playing = true; proc->recWaiting = true; }, "THRU: WAITING FOR SOUND" },
        { "bar 2 of a two-bar take", [this]
          {
              // Four beats make a bar: 1000 to 1008 is two bars, and beat 1005 is 5 / 4 = 1.25
              // bars in, which is inside bar 2.
              proc->playing = true;
              proc->recStartBeat = 1000.0;
              proc->recEndBeat = 1008.0;
              proc->beatClock = 1005.0;
          }, "THRU: RECORDING BAR 2 - CLICK THRU TO STOP" },
        { "clicked off in bar 3", [this]
          {
              // Beat 1009 is 9 / 4 = 2.25 bars after the start, so bar 3 is running, and the end
              // at 1012 is that bar's own end.
              proc->playing = true;
              proc->recStartBeat = 1000.0;
              proc->recEndBeat = 1012.0;
              proc->beatClock = 1009.0;
              proc->recClickedOff = true;
          }, "THRU: FINISHING BAR 3..." },
        { "a grab pending before any bar", [this] { proc->playing = true; proc->grabPending = true; },
          "THRU: FINISHING BAR 1..." },
        { "a loop at CHAOS 30", [this] { loadLoop(); }, "CLICK THE DICE TO ROLL" + dot + "CHAOS 30 %" },
        { "CHAOS 30.5 rounds to even", [this] { loadLoop(); proc->setPlain ("chaos", 30.5f); },
          "CLICK THE DICE TO ROLL" + dot + "CHAOS 30 %" },
        { "CHAOS 31.5", [this] { loadLoop(); proc->setPlain ("chaos", 31.5f); },
          "CLICK THE DICE TO ROLL" + dot + "CHAOS 32 %" },
        { "no loop, THRU off", [this] { proc->liteThru = false; }, "CLICK THRU TO RECORD" },
        { "rolling, over everything", [this] { loadLoop(); proc->liteThru = true; editor->startThrow(); },
          "ROLLING..." },
        { "rolling ends with the throw", [this]
          {
              // The clock lands exactly on start + throwMs, so this also pins the boundary: at
              // that moment the throw already counts as over.
              loadLoop();
              editor->startThrow();
              clock += LiteEditor::throwMs;
          }, "CLICK THE DICE TO ROLL" + dot + "CHAOS 30 %" },
    };

    SpacedTextProbe probe;
    for (const auto& c : cases)
    {
        // Cases set fields such as playing and recWaiting and don't put them back, so each one
        // gets a processor of its own.
        proc = std::make_unique<QuillmoxProcessor> (true);
        open();
        c.set();
        paintCanvas (probe);
        EXPECT_EQ (textOn (probe, 270.0f), c.status) << c.what;
        // find looks the text up anywhere on the canvas, while the check above pins its baseline.
        // A missing text ends the whole test here, since the lines below read through the pointer.
        const auto* drawn = probe.find (c.status);
        ASSERT_NE (drawn, nullptr) << c.what;
        // Centred on the canvas's middle.
        const float w = QuillmoxEditor::spacedWidth (drawn->font, c.status, 2.1f);
        // The width is measured with the font and tracking of the drawing itself, so the check
        // holds whatever the glyph widths are. A text 200 wide would start at 220 - 100 = 120.
        EXPECT_FLOAT_EQ (drawn->x, 220.0f - w / 2.0f) << c.what;
        EXPECT_FLOAT_EQ (drawn->tracking, 2.1f);
        EXPECT_FLOAT_EQ (drawn->font.getHeightInPoints(), 10.5f);
        EXPECT_EQ (textOn (probe, 402.0f), "MIX");
        // The editor was made on *proc, so it has to go before the next case replaces that
        // processor. TearDown keeps the same order.
        editor.reset();
    }
}

TEST_F (LiteStage, BypassedTheCanvasDimsAndSaysSoAtFullStrength)
{
    loadLoop();
    auto& e = open();
    proc->setPlain ("bypass", 1.0f);
    // paintCanvas runs no timer, so this tick is the editor's one chance to react to the parameter
    // changed after it was opened.
    e.timerCallback();

    SpacedTextProbe probe;
    const auto image = paintCanvas (probe);
    EXPECT_EQ (textOn (probe, 270.0f), "(none)");
    EXPECT_EQ (textOn (probe, 272.0f), "BYPASSED");
    const auto& t = Theme::light();

    // "BYPASSED" in full accent; the MIX caption dimmed toward the background.
    const auto* bypassed = probe.find ("BYPASSED");
    ASSERT_NE (bypassed, nullptr);
    EXPECT_FLOAT_EQ (bypassed->x, 220.0f - QuillmoxEditor::spacedWidth (bypassed->font, "BYPASSED", 2.8f) / 2.0f);
    EXPECT_FLOAT_EQ (bypassed->font.getHeightInPoints(), 14.0f);
    bool fullAccent = false;
    // Searches the band just above baseline 272 around the middle for one pixel of the exact
    // accent. Glyph edges are blends, but a stroke's solid inside keeps the pure colour, which
    // dimmed text would not.
    for (int x = 180; x < 260 && ! fullAccent; ++x)
        for (int y = 262; y < 272 && ! fullAccent; ++y)
            fullAccent = image.getPixelAt (x, y) == t.accent;
    EXPECT_TRUE (fullAccent);
    // The limit is inkSoft moved 40 % of the way to the background. A single caption pixel darker
    // than that means MIX was painted at more than the dimmed strength.
    bool darkInk = false;
    for (int x = 205; x < 235; ++x)
        for (int y = 392; y < 402; ++y)
            darkInk = darkInk || image.getPixelAt (x, y).getBrightness() < t.inkSoft.interpolatedWith (t.background, 0.4f).getBrightness();
    EXPECT_FALSE (darkInk) << "the caption is not dimmed";
}

TEST_F (LiteStage, TheMessageLineEndsAtTheRightMarginBehindItsDot)
{
    // An empty message leaves the choice to playing; any other message wins over it, even while
    // stopped. text is in capitals, as the canvas shows it, while message keeps its mixed case.
    struct Case { const char* what; juce::String message; bool playing; juce::String text; bool accentText; bool accentDot; };
    const Case cases[] = {
        { "stopped", "", false, "WAITING FOR AUDIO", false, false },
        { "playing", "", true, "PLAYING THE TRACK", false, true },
        { "a message, even stopped", "Can't read preset Drums", false, "CAN'T READ PRESET DRUMS", true, true },
        { "a long message starts no further left than 130",
          "The loop's file is missing: a very long file name of a loop.wav", true,
          "THE LOOP'S FILE IS MISSING: A VERY LONG FILE NAME OF A LOOP.WAV", true, true },
    };
    SpacedTextProbe probe;
    const auto& t = Theme::light();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The processor stays the same through this loop, so every case writes both shownMessage
        // and playing and nothing carries over.
        open();
        proc->shownMessage = c.message;
        proc->playing = c.playing;
        const auto image = paintCanvas (probe);
        const auto* drawn = probe.find (c.text);
        ASSERT_NE (drawn, nullptr);
        const float w = QuillmoxEditor::spacedWidth (drawn->font, c.text, 1.4f);
        // The right margin is at 422. A text 100 wide starts at 322; one wider than 292 would
        // start left of 130, so it is held there and runs on past the margin instead.
        const float x = juce::jmax (422.0f - w, 130.0f);
        EXPECT_FLOAT_EQ (drawn->x, x);
        // Centres the text on y 416: the baseline lies half of ascent minus descent below it. With
        // an ascent of 8 and a descent of 2 that is 416 + 3 = 419.
        EXPECT_FLOAT_EQ (drawn->y, 416.0f + (drawn->font.getAscent() - drawn->font.getDescent()) / 2.0f);

        // Samples 3.5 px in from a left edge that lies 13 px before the text, so the dot moves
        // with the text's length.
        const auto dotColour = image.getPixelAt (juce::roundToInt (x - 13.0f + 3.5f), 416);
        // The quiet dot is inkSoft at about half strength over the background, and the 3 allows
        // for rounding in that blend. The cast picks the withAlpha that takes 0 to 255, not the
        // one that takes 0 to 1.
        EXPECT_LE (distance (dotColour, c.accentDot ? t.accent : t.background.overlaidWith (t.inkSoft.withAlpha ((juce::uint8) 0x80))), 3)
            << dotColour.toString();

        // The text's colour, at its darkest pixel.
        juce::Colour darkest = t.background;
        // The long text runs off the image, hence the stop at 440: a pixel read outside it comes
        // back as transparent black and would win as the darkest.
        for (int px = juce::roundToInt (x); px < juce::jmin (440, juce::roundToInt (x + w)); ++px)
            for (int py = 408; py < 424; ++py)
                if (image.getPixelAt (px, py).getBrightness() < darkest.getBrightness())
                    darkest = image.getPixelAt (px, py);
        // Small antialiased letters need not reach their full colour, so the darkest pixel only
        // has to be nearer to the expected colour than to the other one.
        const auto& expected = c.accentText ? t.accent : t.inkSoft;
        const auto& other = c.accentText ? t.inkSoft : t.accent;
        EXPECT_LT (distance (darkest, expected), distance (darkest, other)) << darkest.toString();
        editor.reset();
    }
}

TEST_F (LiteStage, AClickOnTheDieRollsAndThrowsIt)
{
    loadLoop();
    auto& e = open();
    // Loading the loop may have rolled already, so rolls are counted from here.
    const int rolls = proc->shuffler.rollCount.load();
    const int before = moves();

    SyntheticMouse::click (*e.stage, { 220, 100 });
    EXPECT_EQ (proc->shuffler.rollCount.load(), rolls + 1);
    // The clock moves only when the test moves it, so the start of the throw can be compared
    // exactly.
    EXPECT_EQ (e.rollStart, clock);
    EXPECT_EQ (e.getTimerInterval(), LiteEditor::tumbleMs);
    const auto lines = logLines();
    // The new line has the old count as its index, so the size must be right before lines[before]
    // is read.
    ASSERT_EQ (lines.size(), before + 1);
    EXPECT_TRUE (lines[before].contains ("  Move: Dice: CHAOS ")) << lines[before];

    // A click while the die still tumbles: nothing at all, not even a log line.
    clock += 500;
    SyntheticMouse::click (*e.stage, { 220, 100 });
    EXPECT_EQ (proc->shuffler.rollCount.load(), rolls + 1);
    EXPECT_EQ (moves(), before + 1);
    // 500 ms were added since the first click, so the throw must still date from then: a refused
    // click does not start it over.
    EXPECT_EQ (e.rollStart, clock - 500);

    // Once it has landed a click rolls again.
    clock += LiteEditor::throwMs;
    // The stage is 440 x 226, so this is its last pixel at the bottom right: the whole area takes
    // clicks, not just the die.
    SyntheticMouse::click (*e.stage, { 439, 225 });
    EXPECT_EQ (proc->shuffler.rollCount.load(), rolls + 2);
}

TEST_F (LiteStage, OnlyAReleaseInsideTheStageCounts)
{
    loadLoop();
    auto& e = open();
    const int rolls = proc->shuffler.rollCount.load();
    const int before = moves();
    // One point past each edge, and one far below. The -0.6 lies above the stage, though cutting
    // off its fraction would give row 0, which is inside.
    for (const auto release : { juce::Point<float> (220, 226), { 220, 300 }, { -1, 100 }, { 440, 100 }, { 220, -0.6f } })
    {
        SyntheticMouse::drag (*e.stage, { 220, 100 }, { release });
        EXPECT_EQ (proc->shuffler.rollCount.load(), rolls) << release.toString();
    }
    EXPECT_EQ (moves(), before);
    // -1 is the value of rollStart while no throw runs.
    EXPECT_EQ (e.rollStart, -1.0);
}

TEST_F (LiteStage, WithoutALoopOrWithThruOnTheClickOnlyDrivesThruAndThrowsNothing)
{
    struct Case { const char* what; bool loop; bool thru; bool thruAfter; const char* line; };
    const Case cases[] = {
        { "a fresh instance: THRU armed, no loop", false, true, false, "Move: Dice: stop THRU" },
        { "no loop, THRU off: THRU starts", false, false, true, "Move: Dice: nothing recorded yet - THRU records" },
        { "a loop and THRU on: the recording ends", true, true, false, "Move: Dice: stop THRU" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        proc = std::make_unique<QuillmoxProcessor> (true);
        if (c.loop)
            loadLoop();
        // Has to come after loadLoop, which switches THRU off; the other way round the third case
        // would start with THRU off.
        proc->liteThru = c.thru;
        auto& e = open();
        const int rolls = proc->shuffler.rollCount.load();
        const auto before = logLines();

        SyntheticMouse::click (*e.stage, { 220, 100 });
        EXPECT_EQ (proc->liteThru.load(), c.thruAfter);
        EXPECT_EQ (proc->shuffler.rollCount.load(), rolls);
        EXPECT_EQ (e.rollStart, -1.0);
        EXPECT_EQ (e.getTimerInterval(), LiteEditor::idleMs);
        const auto after = logLines();
        bool logged = false;
        // Only lines added by the click are searched, and all of them, since the expected one need
        // not be the last. endsWith skips whatever stands before the message.
        for (int i = before.size(); i < after.size(); ++i)
            logged = logged || after[i].endsWith (c.line);
        EXPECT_TRUE (logged) << after.joinIntoString ("\n");
        editor.reset();
    }
}

TEST_F (LiteStage, TheDieShowsRandomFacesEarlyInTheThrowAndTheRollsFaceAfter)
{
    loadLoop();
    auto& e = open();
    // Face 1 has ink in its very middle and face 6 has bare panel there, so one pixel tells which
    // face was drawn. No tick runs in this test.
    e.face = 1;       // a centre pip
    e.tumbleFace = 6; // none
    const auto& t = Theme::light();

    auto centre = [&] (double throwTime)
    {
        // Throw time is a fraction of throwMs, so 0.3 sets the clock to 30 % of the throw after
        // its start.
        clock = e.rollStart + throwTime * LiteEditor::throwMs;
        const auto image = paintOf (*e.stage);
        // The die's middle: the mark's centre moved by the die's jump at that time.
        const auto k = LiteEditor::sampleKeys (LiteEditor::dieKeys, (float) throwTime);
        const auto box = LiteEditor::Stage::markInStage();
        return image.getPixelAt ((int) (box.getCentreX()), (int) (box.getCentreY() + k.dy));
    };

    e.startThrow();
    EXPECT_EQ (centre (0.3), t.panel);  // face 6 tumbling
    // Together with the next check this brackets the change of face: it comes somewhere after 0.59
    // and before 0.95 of the throw.
    EXPECT_EQ (centre (0.59), t.panel);
    EXPECT_EQ (centre (0.95), t.ink);   // face 1 landing
    e.rollStart = -1.0;
    EXPECT_EQ (centre (0.0), t.ink);    // at rest
}
