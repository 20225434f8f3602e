/*
 * Swaps the desktop's drag call for a recorder, then checks what ExternalDrag::start hands on and
 * what it returns. A test creates the recorder first, calls start and reads the recorded calls;
 * the recorder's answer travels back as start's result.
 */
#include "platform/ExternalDrag.h"

#include "TestHome.h"

#include <gtest/gtest.h>

namespace
{
    struct Call { juce::StringArray files; bool canMove; juce::Component* source; };

    // Takes the drag in place of the desktop for the test's lifetime.
    struct Recorder
    {
        Recorder()
        {
            // The hook is shared by the whole program and captures this, so the recorder must stay
            // where it is; the destructor clears the hook before calls goes away.
            ExternalDrag::performForTests = [this] (const juce::StringArray& files, bool canMove, juce::Component* source)
            {
                calls.push_back ({ files, canMove, source });
                return answer;
            };
        }
        ~Recorder() { ExternalDrag::performForTests = nullptr; }

        std::vector<Call> calls;
        bool answer = true;
    };
}

TEST (ExternalDrag, OneExistingFileIsDraggedAsACopyFromItsSource)
{
    Recorder recorder;
    juce::Component source;
    // create() also makes the drag folder if it is not there yet.
    const auto file = TestHome::folder().getChildFile ("drag").getNonexistentChildFile ("render", ".wav");
    ASSERT_TRUE (file.create());

    EXPECT_TRUE (ExternalDrag::start (file, &source));
    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0].files, juce::StringArray (file.getFullPathName()));
    EXPECT_FALSE (recorder.calls[0].canMove);
    EXPECT_EQ (recorder.calls[0].source, &source);

    recorder.answer = false; // the system would not start it
    EXPECT_FALSE (ExternalDrag::start (file, &source));
    file.deleteFile();
}

TEST (ExternalDrag, AMissingFileOrAFolderStartsNothing)
{
    Recorder recorder;
    const auto folder = TestHome::folder().getChildFile ("drag").getNonexistentChildFile ("folder", "");
    ASSERT_TRUE (folder.createDirectory());

    // A null source does here, since these items must be refused before the hook is reached.
    EXPECT_FALSE (ExternalDrag::start (folder, nullptr));
    EXPECT_FALSE (ExternalDrag::start (folder.getChildFile ("missing.wav"), nullptr));
    EXPECT_FALSE (ExternalDrag::start (juce::File(), nullptr));
    EXPECT_TRUE (recorder.calls.empty());
    folder.deleteRecursively();
}
