#include "editor/PluginEditor.h"

#include "loops/Loops.h"
#include "processor/Params.h"
#include "processor/PluginProcessor.h"

// What the editor draws itself, below its children: the header, the captions and value
// texts under the controls, and the bypassed state; and files dropped on it.
namespace
{
    constexpr float dimmedOpacity = 0.42f;
    constexpr float sensDimmed = 0.35f;
    constexpr float markX = 40.0f, markSize = 34.0f;
    constexpr float titleX = 88.0f, titleTracking = 9.24f, creditGap = 4.0f, creditTracking = 0.4f;
    constexpr float bandTop = 40.0f, bandHeight = 44.0f, taglineGap = 4.0f;
    constexpr float captionTop = 564.0f, captionHeight = 14.0f;
    const char* const credit = "by pelderwin";

    float rawValue (const QuillmoxProcessor& p, const char* id)
    {
        const auto* v = p.raw (id);
        return v != nullptr ? v->load() : 0.0f;
    }

    // The first path that is a folder or an audio file, in the order given; "" for none.
    juce::String firstUsable (const juce::StringArray& paths)
    {
        for (const auto& path : paths)
        {
            if (! juce::File::isAbsolutePath (path))
                continue;
            const juce::File f (path);
            if (f.isDirectory() || Loops::isAudioFile (f))
                return path;
        }
        return {};
    }
}

void QuillmoxEditor::paint (juce::Graphics& g)
{
    const auto& t = theme();
    g.fillAll (t.background);
    g.addTransform (canvasTransform);

    // The header: the mark, then the title with the credit on its baseline, and the
    // tagline under them spaced to end where the credit ends.
    const auto titleFont = font (22.0f, false), creditFont = font (10.0f, false), taglineFont = font (11.0f, false);
    const float block = titleFont.getHeight() + taglineGap + taglineFont.getHeight();
    const float top = (bandHeight - block) / 2.0f + bandTop;
    drawMark (g, markX, top + block / 2.0f - 17.0f, markSize);

    const float titleBaseline = top + titleFont.getAscent();
    g.setColour (t.ink);
    drawSpaced (g, titleFont, "QUILLMOX", titleX, titleBaseline, titleTracking);
    const float tw = spacedWidth (titleFont, "QUILLMOX", titleTracking);

    const float creditX = titleX + tw + titleTracking + creditGap;
    g.setColour (t.inkSoft);
    drawSpaced (g, creditFont, credit, creditX, titleBaseline, creditTracking);
    const float cw = spacedWidth (creditFont, credit, creditTracking);

    const juce::String tagline ("ROLL THE BONES");
    const float plain = spacedWidth (taglineFont, tagline, 0.0f);
    const float taglineTracking = (creditX + cw - titleX - plain) / (float) (tagline.length() - 1);
    drawSpaced (g, taglineFont, tagline, titleX, top + titleFont.getHeight() + taglineGap + taglineFont.getAscent(),
                taglineTracking);

    // Everything below the header dims while bypassed.
    if (seenBypassed)
        g.beginTransparencyLayer (dimmedOpacity);

    const bool adv = processor.advanced;
    const int cut = juce::jlimit (0, 3, juce::roundToInt (rawValue (processor, "cut")));
    if (adv)
    {
        g.setColour (t.ink);
        g.setFont (font (19.0f, true));
        g.drawText (Params::cutLong[(size_t) cut], juce::Rectangle<float> (0.0f, 538.0f, 200.0f, 24.0f),
                    juce::Justification::centred, true);
        g.drawText (patternText, juce::Rectangle<float> (631.0f, 538.0f, 200.0f, 24.0f), juce::Justification::centred, true);
    }

    g.setColour (t.inkSoft);
    const auto caption = [&g] (const juce::String& text, float centreX, float captionY)
    {
        drawCentredCaps (g, text, centreX, captionY, captionHeight);
    };
    if (adv)
    {
        caption ("Cut", 100.0f, captionTop);
        caption (juce::String ("Swing ") + (cut >= 2 ? "1/8" : "1/16"), 424.0f, captionTop);
        caption ("Pattern", 731.0f, captionTop);
    }
    caption ("Chaos", adv ? 270.0f : 274.0f, captionTop);
    caption ("Mix", adv ? 578.0f : 574.0f, captionTop);

    if (adv)
    {
        caption ("Pitch", 762.0f, (float) pitchBox.getBottom() + 2.0f);
        caption ("Trim", 762.0f, (float) trimBox.getBottom() + 2.0f);

        // SENS counts only when cutting at the hits.
        const auto soft = t.inkSoft;
        const float alpha = cut == 0 ? 1.0f : sensDimmed;
        g.setColour (soft.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) soft.getAlpha() * alpha))));
        const float sensTop = (float) sensSlider.getBottom() + 4.0f;
        caption (juce::String (juce::roundToInt (rawValue (processor, "sens"))) + "%", 47.0f, sensTop);
        caption ("Sens", 47.0f, sensTop + 14.0f);

        // Level with the CHAOS knob's centre, between the effect switches and the knob.
        g.setColour (t.ink);
        g.fillRect (juce::Rectangle<float> (204.0f, 479.5f, 20.0f, 1.0f));
    }

    if (seenBypassed)
    {
        g.endTransparencyLayer();
        g.setColour (t.accent);
        drawCentredCaps (g, "Bypassed", 424.0f, 602.0f, captionHeight);
    }
}

//==============================================================================
bool QuillmoxEditor::isInterestedInFileDrag (const juce::StringArray& paths)
{
    return firstUsable (paths).isNotEmpty();
}

void QuillmoxEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    display.dropHighlight = true;
    display.repaint();
}

void QuillmoxEditor::fileDragExit (const juce::StringArray&)
{
    display.dropHighlight = false;
    display.repaint();
}

void QuillmoxEditor::filesDropped (const juce::StringArray& paths, int, int)
{
    display.dropHighlight = false;
    if (const auto path = firstUsable (paths); path.isNotEmpty())
    {
        const juce::File f (path);
        if (f.isDirectory())
            processor.loadFolder (f);
        else
            processor.loadFile (f);
    }
    // What came of it shows in the processor's message, under the loop name.
    repaint();
    loopName.repaint();
    display.repaint();
}
