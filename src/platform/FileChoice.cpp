/*
 * Routes a request to the test function or to an asynchronous juce::FileChooser that the caller's
 * holder keeps alive.
 */
#include "platform/FileChoice.h"

FileChoice::Opener FileChoice::openForTests;

void FileChoice::open (std::unique_ptr<juce::FileChooser>& holder, const Request& request, Answer answer)
{
    if (openForTests)
    {
        holder.reset();
        openForTests (request, std::move (answer));
        return;
    }

    holder = std::make_unique<juce::FileChooser> (request.title, request.start, request.patterns);
    const int flags = juce::FileBrowserComponent::openMode
                    | (request.folders ? juce::FileBrowserComponent::canSelectDirectories
                                       : juce::FileBrowserComponent::canSelectFiles);
    // launchAsync returns before the user has chosen, so the callback must own the answer.
    holder->launchAsync (flags, [answer = std::move (answer)] (const juce::FileChooser& chooser)
    {
        if (answer)
            answer (chooser.getResult());
    });
}
