#pragma once

#include "look/Card.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The problem-report card: the user writes what went wrong and sends it with the report
// document; sending runs on a worker thread, and a report that was not sent is saved as
// a file the card offers to show. It lies over the editor's canvas like a question card
// and owns itself: it deletes itself when closed, or with the component it lies in.
class ReportCard : public juce::Component,
                   private juce::ComponentListener
{
public:
    ReportCard (const juce::String& plugin, const juce::String& format, const Theme& theme);
    ~ReportCard() override;

    // What the sending thread posts back.
    struct SendResult
    {
        bool ok = false;
        juce::String id;
        juce::String error;
        int httpStatus = 0;
        juce::String savedFile;
        juce::Component::SafePointer<ReportCard> card;
    };

    // Deletes the card on a later turn of the message loop; later calls do nothing more.
    void close();
    // The Send action.
    void sendNow();

    // The card box and its height in the component's coordinates.
    int cardHeight() const;
    juce::Rectangle<int> box() const;
    juce::Rectangle<int> toggleArea() const;
    juce::Rectangle<int> linkArea() const;
    juce::Rectangle<int> statusArea() const;

    juce::String plugin;
    juce::String format;
    juce::String status;
    juce::String savedFile;
    Theme theme;
    Card::Look look;
    juce::TextEditor text;
    juce::TextButton cancelButton;
    juce::TextButton sendButton;
    bool sending = false;
    bool sent = false;
    bool expanded = false;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // Sending: the sending thread's whole work (the request, then the file when it was not
    // accepted), and the handling of its result on the message thread.
    static SendResult deliver (const juce::String& json, const juce::String& plugin);
    static void handle (const SendResult& result);

    // The address reports go to, the key they carry, and the saved file's folders in the
    // order they are tried.
    static juce::String endpoint();
    static juce::String key();
    static juce::Array<juce::File> saveFolders();
    // The file name a report saved at this moment gets.
    static juce::String fileName (const juce::String& plugin, juce::Time when);

    static constexpr const char* componentId = "reportCard";
    static constexpr const char* title = "Report a problem";
    static constexpr const char* keyHeader = "X-Pelderwin-Key";
    static constexpr const char* endpointPath = "/wp-json/pelderwin/v1/plugin-report";
    static constexpr int connectionTimeoutMs = 20000;
    static constexpr int width = 420, height = 318, expandedHeight = 422, statusGrowth = 44;

    // Tests: a report address and key in place of the build's (an address may then be
    // plain http on 127.0.0.1), and the clock that names saved files.
    static inline juce::String endpointForTests;
    static inline juce::String keyForTests;
    static inline std::function<juce::Time()> clockForTests;

private:
    void cancel();
    void componentBeingDeleted (juce::Component&) override;

    juce::Component::SafePointer<juce::Component> watched;
    bool closing = false;
};
