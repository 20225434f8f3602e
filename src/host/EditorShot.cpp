/*
 * Opens a plug-in's editor in a desktop window, waits until it has painted and saves what it shows
 * as a PNG. take checks the editor, the display and the target first, then builds the editor, a
 * window around it and a timer, and blocks in the message loop. The timer's callback grabs the
 * picture, tries again while it is blank, and ends that loop, which lets take go on. The picture
 * is copied out before the timer, window and editor are destroyed, and the PNG is written after
 * they are gone.
 */
#include "host/EditorShot.h"

#include "host/WindowGrab.h"
#include "platform/VirtualDisplay.h"

namespace
{
    // The top-level window: exactly the editor's size, following it when it resizes.
    class ShotWindow : public juce::Component
    {
    public:
        // fitEditor is called by hand at the end because an editor that already sits at 0, 0 does
        // not move, so no childBoundsChanged would come to size the window.
        explicit ShotWindow (juce::AudioProcessorEditor& e) : editor (e)
        {
            setOpaque (true);
            addAndMakeVisible (editor);
            editor.setTopLeftPosition (0, 0);
            fitEditor();
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
        void childBoundsChanged (juce::Component* child) override
        {
            if (child == &editor)
                fitEditor();
        }

    private:
        // With the editor at 0, 0 its right and bottom edges are its width and height. The minimum
        // of 1 keeps the window from being empty while an editor has no size yet.
        void fitEditor() { setSize (juce::jmax (1, editor.getRight()), juce::jmax (1, editor.getBottom())); }

        juce::AudioProcessorEditor& editor;
    };

    // Takes the picture once the window has had its time, then ends the loop.
    class Shutter : private juce::Timer
    {
    public:
        explicit Shutter (juce::Component& w) : window (w) { startTimer (EditorShot::runMs); }

        juce::Image picture;

    private:
        // The first call comes after 1000 ms, later ones every 100 ms. Only the intervals are
        // added up, not the time a grab takes: after 90 retries the sum is 1000 + 90 * 100 =
        // 10000, so at most 91 pictures are taken.
        void timerCallback() override
        {
            picture = EditorShot::pictureOf (window);
            // Read before startTimer below changes the interval, otherwise the first wait would be
            // counted as 100 ms.
            waitedMs += getTimerInterval();
            if (EditorShot::isOneColour (picture) && waitedMs < EditorShot::giveUpMs)
            {
                startTimer (EditorShot::retryMs);
                return;
            }
            // Stopped before the loop is, so that no further tick replaces the picture while the
            // loop winds down.
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }

        juce::Component& window;
        int waitedMs = 0;
    };

    // Writes to a temporary file beside the target and moves it over only when complete, so a
    // failed write leaves an older picture as it was.
    bool writePng (const juce::Image& image, const juce::File& target, juce::String& error)
    {
        const juce::TemporaryFile temp (target);
        bool written = false;
        {
            // The inner block closes the stream before the move below; Windows does not let an
            // open file be replaced.
            juce::FileOutputStream out (temp.getFile());
            juce::PNGImageFormat png;
            written = out.openedOk() && png.writeImageToStream (image, out);
            // Flushed before the status is read, so that an error in the last buffered bytes, such
            // as a full disk, still counts.
            out.flush();
            written = written && out.getStatus().wasOk();
        }
        if (! written || ! temp.overwriteTargetFileWithTemporary())
        {
            error = "--editor-shot: cannot write " + target.getFullPathName();
            return false;
        }
        return true;
    }
}

// An image that is not valid counts as one colour too, which makes the timer try again after a
// failed grab instead of ending with it.
bool EditorShot::isOneColour (const juce::Image& image)
{
    if (! image.isValid())
        return true;
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return false;
    return true;
}

juce::Image EditorShot::pictureOf (juce::Component& window)
{
    if (auto* peer = window.getPeer())
    {
        const auto grabbed = WindowGrab::ofWindow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
        if (grabbed.isValid())
            return grabbed;
    }
    return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
}

bool EditorShot::take (juce::AudioProcessor& processor, const juce::File& png, juce::String& said, juce::String& error)
{
    if (! processor.hasEditor())
    {
        error = "--editor-shot: " + processor.getName() + " has no editor";
        return false;
    }
   #if JUCE_LINUX || JUCE_BSD
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        error = "--editor-shot: no display to open the editor on (DISPLAY is not set; xvfb-run -a gives one)";
        return false;
    }
   #endif
    // createDirectory also succeeds when the folder is there already. The second test refuses a
    // target that is itself a folder.
    if (! png.getParentDirectory().createDirectory() || png.isDirectory())
    {
        error = "--editor-shot: cannot write " + png.getFullPathName();
        return false;
    }

    VirtualDisplay::prepareWindowAtoms();
    juce::Image picture;
    {
        // The window goes before the editor it shows, and the editor before its processor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        if (editor == nullptr)
        {
            error = "--editor-shot: " + processor.getName() + " made no editor";
            return false;
        }
        ShotWindow window (*editor);
        window.setName (processor.getName());
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
        if (window.getPeer() == nullptr)
        {
            error = "--editor-shot: the window could not be opened";
            return false;
        }

        // Made only once the window is on screen, because its constructor starts the clock. The
        // next line returns when the timer's callback ends the loop.
        Shutter shutter (window);
        juce::MessageManager::getInstance()->runDispatchLoop();
        picture = shutter.picture;
    }

    // Reached with no valid picture only after the retries ran out. One that is valid but still of
    // one colour at the limit is saved all the same.
    if (! picture.isValid())
    {
        error = "--editor-shot: the window's picture could not be taken";
        return false;
    }
    if (! writePng (picture, png, error))
        return false;
    said = "Wrote the editor's picture (" + juce::String (picture.getWidth()) + " x " + juce::String (picture.getHeight())
           + " px) to " + png.getFullPathName() + "\n";
    return true;
}
