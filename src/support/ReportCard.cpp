/*
 * Shows a card that takes the user's message, sends the problem report from a worker thread and
 * saves it as a file when sending fails. Report::open places the card, sendNow builds the JSON on
 * the message thread, deliver posts it on the worker, and handle shows the outcome back on the
 * message thread. The worker holds copies and a SafePointer, so the card may be deleted while a
 * request runs. The flags sending and sent keep a second send from starting, and closing keeps the
 * deletion from being queued twice.
 */
#include "support/ReportCard.h"

#include "BuildSettings.h"
#include "editor/PluginEditor.h"
#include "platform/FileReveal.h"
#include "platform/Folders.h"
#include "processor/Log.h"
#include "support/Report.h"
#include "support/WebRequest.h"
#include "support/Workers.h"

namespace
{
    // Tops and lefts count from the card's top left corner, the FromBottom values from its lower
    // edge, so those parts move when the card grows.
    constexpr int inset = 22, innerWidth = 376;
    constexpr int introTop = 46, introHeight = 36;
    constexpr int fieldTop = 92, fieldHeight = 116;
    constexpr int toggleTop = 220, toggleWidth = 140, toggleHeight = 20;
    constexpr int listTop = 244, listStep = 19, listHeight = 18;
    // With a link the status starts 112 above the lower edge and is 26 high, so it ends at 86,
    // where the link begins. Without one it may be 40 high and ends at 72, still above the buttons
    // at 50.
    constexpr int statusFromBottom = 112, statusHeightWithLink = 26, statusHeight = 40;
    constexpr int linkFromBottom = 86, linkWidth = 120, linkHeight = 18;
    // Send ends at 302 + 96 = 398, flush with the text field at 22 + 376. Cancel starts 104
    // further left, which leaves a gap of 8.
    constexpr int sendLeft = 302, buttonFromBottom = 50, buttonWidth = 96, buttonHeight = 30, cancelStep = 104;
    constexpr int fieldLeftIndent = 10, fieldTopIndent = 8;

    const char* const intro = "What happened? What did you do just before, and what did you expect? It goes straight to Pelderwin.";
    const char* const placeholder = "For example: in Ableton, after THRU the dice didn't roll...";
    const char* const listLines[] = { "Your message",
                                      "The version, the DAW, the system and the computer model",
                                      "The log: problems and the last things you did in it",
                                      "If it crashed lately, the system's crash report for it",
                                      "Never sent: your audio, loops, songs or their names" };
    const char* const noConnection = "no connection to the Pelderwin store";

    // The escapes in the literals are UTF-8 bytes, which juce::String's plain constructor, meant
    // for ASCII, would not decode.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::Time now() { return ReportCard::clockForTests ? ReportCard::clockForTests() : juce::Time::getCurrentTime(); }

    // The saved-file sentence names the contact page when the build has one.
    juce::String savedSentence()
    {
        const juce::String contact (BuildSettings::contactPage);
        if (contact.isEmpty())
            return " It was saved as a file.";
        return " It was saved as a file: please send it from " + contact + ".";
    }

    // Returns the full path of the first file that could be written, or an empty string when no
    // folder took it. Missing folders are passed over, not created.
    juce::String save (const juce::String& json, const juce::String& plugin)
    {
        const auto name = ReportCard::fileName (plugin, now());
        for (const auto& folder : ReportCard::saveFolders())
        {
            if (folder == juce::File() || ! folder.isDirectory())
                continue;
            const auto file = folder.getChildFile (name);
            if (file.replaceWithText (json, false, false, "\r\n"))
                return file.getFullPathName();
        }
        return {};
    }
}

void Report::open (const juce::String& plugin, const juce::String& format, juce::Component* parent, const Theme& theme)
{
    if (parent == nullptr)
        return;

    // The card becomes the panel's sibling, because as a child it would disappear with the hidden
    // panel.
    auto* into = parent->getParentComponent();
    if (into != nullptr)
        parent->setVisible (false);
    else
        into = parent;

    // Nobody keeps this pointer: the card deletes itself, through close or together with its
    // container. It must therefore be made with new.
    auto* card = new ReportCard (plugin, format, theme);
    card->setComponentID (ReportCard::componentId);
    card->setBounds (into->getLocalBounds());
    card->setVisible (true);
    // Adding it calls parentHierarchyChanged, where the card starts to watch its container. The
    // call leaves visibility as it is, hence setVisible before it.
    into->addChildComponent (card);
    card->toFront (false);
    card->text.grabKeyboardFocus();
    Log::write ("Move: Report a problem opened");
}

ReportCard::ReportCard (const juce::String& p, const juce::String& f, const Theme& t)
    : plugin (p), format (f), theme (t), look (t)
{
    setLookAndFeel (&look);
    setWantsKeyboardFocus (true);

    text.setMultiLine (true, true);
    text.setReturnKeyStartsNewLine (true);
    text.setFont (QuillmoxEditor::font (13.5f, false));
    text.setIndents (fieldLeftIndent, fieldTopIndent);
    text.setTextToShowWhenEmpty (placeholder, theme.inkSoft);
    // The text field handles Escape itself while it has the focus, so keyPressed alone would not
    // be enough.
    text.onEscapeKey = [this] { close(); };

    sendButton.setButtonText ("Send");
    sendButton.setComponentID (Card::mainButtonId);
    sendButton.onClick = [this] { sendNow(); };
    cancelButton.setButtonText ("Cancel");
    cancelButton.onClick = [this] { cancel(); };

    addAndMakeVisible (text);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (sendButton);
}

ReportCard::~ReportCard()
{
    // When the user closes the card its container lives on, and would otherwise call a deleted
    // listener.
    if (watched != nullptr)
        watched->removeComponentListener (this);
    // look is a member, so the component must let go of it before it is destroyed.
    setLookAndFeel (nullptr);
}

// The component the card lies in does not own it: the card goes with it, so a card
// still open when its editor closes is deleted then, and a late result finds no card.
void ReportCard::parentHierarchyChanged()
{
    // This is also called when something higher up changes. With the same direct parent there is
    // nothing to register again.
    auto* parent = getParentComponent();
    if (parent == watched.getComponent())
        return;
    if (watched != nullptr)
        watched->removeComponentListener (this);
    watched = parent;
    if (parent != nullptr)
        parent->addComponentListener (this);
}

void ReportCard::componentBeingDeleted (juce::Component& parent)
{
    parent.removeComponentListener (this);
    // Cleared so that the destructor leaves the dying container alone. The delete comes last, as
    // no member may be touched after it.
    watched = nullptr;
    delete this;
}

int ReportCard::cardHeight() const
{
    return (expanded ? expandedHeight : height) + (status.isNotEmpty() ? statusGrowth : 0);
}

// Centres the card in this component, which covers the whole container. The height depends on
// expanded and status, so whoever changes one of them must call resized and repaint.
juce::Rectangle<int> ReportCard::box() const
{
    const int h = cardHeight();
    return { juce::roundToInt ((getWidth() - width) / 2.0), juce::roundToInt ((getHeight() - h) / 2.0), width, h };
}

juce::Rectangle<int> ReportCard::toggleArea() const
{
    const auto b = box();
    return { b.getX() + inset, b.getY() + toggleTop, toggleWidth, toggleHeight };
}

juce::Rectangle<int> ReportCard::linkArea() const
{
    const auto b = box();
    return { b.getX() + inset, b.getBottom() - linkFromBottom, linkWidth, linkHeight };
}

juce::Rectangle<int> ReportCard::statusArea() const
{
    const auto b = box();
    return { b.getX() + inset, b.getBottom() - statusFromBottom, innerWidth,
             savedFile.isNotEmpty() ? statusHeightWithLink : statusHeight };
}

void ReportCard::resized()
{
    const auto b = box();
    text.setBounds (b.getX() + inset, b.getY() + fieldTop, innerWidth, fieldHeight);
    sendButton.setBounds (b.getX() + sendLeft, b.getBottom() - buttonFromBottom, buttonWidth, buttonHeight);
    cancelButton.setBounds (sendButton.getX() - cancelStep, sendButton.getY(), buttonWidth, buttonHeight);
}

void ReportCard::paint (juce::Graphics& g)
{
    const auto b = box();
    Card::paintCard (g, *this, b.toFloat(), look, title);

    g.setColour (look.inkSoft);
    g.setFont (QuillmoxEditor::font (13.0f, false));
    g.drawFittedText (intro, b.getX() + inset, b.getY() + introTop, innerWidth, introHeight, juce::Justification::topLeft, 2, 1.0f);

    g.setColour (look.ink);
    g.setFont (QuillmoxEditor::font (12.5f, false));
    g.drawText (utf8 (expanded ? "What is sent \xe2\x96\xbe" : "What is sent \xe2\x96\xb8"), toggleArea(),
                juce::Justification::centredLeft, false);

    if (expanded)
    {
        g.setColour (look.inkSoft);
        g.setFont (QuillmoxEditor::font (12.0f, false));
        for (int i = 0; i < (int) std::size (listLines); ++i)
            g.drawText (utf8 ("\xc2\xb7  ") + listLines[i],
                        juce::Rectangle<int> (b.getX() + inset, b.getY() + listTop + listStep * i, innerWidth, listHeight),
                        juce::Justification::centredLeft, true);
    }

    if (status.isNotEmpty())
    {
        g.setColour (look.ink);
        g.setFont (QuillmoxEditor::font (12.5f, true));
        g.drawFittedText (status, statusArea(), juce::Justification::topLeft, 2, 1.0f);
    }

    if (savedFile.isNotEmpty())
    {
        g.setColour (look.ink);
        g.setFont (QuillmoxEditor::font (12.5f, false).withStyle (juce::Font::underlined));
        g.drawText ("Show the file", linkArea(), juce::Justification::centredLeft, false);
    }
}

void ReportCard::mouseUp (const juce::MouseEvent& e)
{
    // The click may come from a child component, so its position is converted to this one's
    // coordinates first.
    const auto at = e.getEventRelativeTo (this).getPosition();
    // The toggle and the link lie inside the box, so they are tested before the box swallows the
    // click.
    if (toggleArea().contains (at))
    {
        expanded = ! expanded;
        resized();
        repaint();
        return;
    }
    if (savedFile.isNotEmpty() && linkArea().contains (at))
    {
        FileReveal::reveal (juce::File (savedFile));
        return;
    }
    if (box().contains (at))
        return;
    // A click beside the card closes it, but not during a send, when it would hide the outcome.
    // Escape and Cancel work even then.
    if (! sending)
        close();
}

bool ReportCard::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        close();
        return true;
    }
    return false;
}

void ReportCard::cancel()
{
    Log::write (sent ? "Move: report card closed" : "Move: report cancelled");
    close();
}

void ReportCard::close()
{
    if (closing)
        return;
    closing = true;
    // close is called from the card's own callbacks, such as a button's onClick, so deleting at
    // once would destroy objects whose code is still running. The SafePointer makes the queued
    // call do nothing if the container took the card with it first.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<ReportCard> (this)]
    {
        if (auto* card = self.getComponent())
            delete card;
    });
}

void ReportCard::sendNow()
{
    // After a failure only sending is cleared and another try can start. After a success sent
    // stays set and blocks it.
    if (sending || sent)
        return;

    const auto message = text.getText().trim();
    Log::write ("Move: report sent by the user (" + juce::String (message.length()) + " characters)");

    sending = true;
    sendButton.setEnabled (false);
    sendButton.setButtonText (utf8 ("Sending\xe2\x80\xa6"));
    // A failed try may have left its status and link. Clearing them shrinks the card, so the
    // buttons are laid out again.
    status.clear();
    savedFile.clear();
    resized();
    repaint();

    // Built before the worker starts, because Report::build belongs to the message thread.
    const auto json = Report::build (plugin, format, message);
    const juce::Component::SafePointer<ReportCard> self (this);
    const bool started = Workers::launch ([json, name = plugin, self]
    {
        auto result = deliver (json, name);
        result.card = self;
        juce::MessageManager::callAsync ([result] { handle (result); });
    });

    // Without a thread nothing can be sent: the report is kept as a file all the same.
    if (! started)
    {
        SendResult result;
        result.error = noConnection;
        result.savedFile = save (json, plugin);
        result.card = self;
        // This is already the message thread, so handle is called directly.
        handle (result);
    }
}

juce::String ReportCard::endpoint()
{
    // The test value must be a whole address, as nothing is added to it.
    if (endpointForTests.isNotEmpty())
        return endpointForTests;
    const juce::String host (BuildSettings::storeHost);
    return host.isEmpty() ? juce::String() : "https://" + host + endpointPath;
}

juce::String ReportCard::key()
{
    return keyForTests.isNotEmpty() ? keyForTests : juce::String (BuildSettings::reportKey);
}

juce::Array<juce::File> ReportCard::saveFolders()
{
    // In order of preference: save stops at the first folder that takes the file.
    return { Folders::desktop(), Log::file().getParentDirectory() };
}

juce::String ReportCard::fileName (const juce::String& plugin, juce::Time when)
{
    // Dots separate the time because Windows allows no colons in file names: 09:05:07 becomes
    // 09.05.07. Two saves of one plugin within the same second share a name, and the later
    // replaces the earlier.
    return plugin + " report " + when.formatted ("%Y-%m-%d %H.%M.%S") + ".json";
}

// Blocks until the request ends, so it runs on the worker. It leaves result.card for the caller to
// fill in.
ReportCard::SendResult ReportCard::deliver (const juce::String& json, const juce::String& plugin)
{
    SendResult result;
    const auto address = endpoint();
    const auto accessKey = key();

    // Without an address or a key nothing is contacted: as good as no connection.
    WebRequest::Reply reply;
    if (address.isNotEmpty() && accessKey.isNotEmpty())
    {
        WebRequest::Request request;
        request.address = address;
        request.post = true;
        request.body = json;
        request.headers = { "Content-Type: application/json", juce::String (keyHeader) + ": " + accessKey };
        request.timeoutMs = connectionTimeoutMs;
        reply = WebRequest::fetch (request);
    }

    const auto parsed = WebRequest::parseJson (reply.body);
    const auto* object = parsed.getDynamicObject();
    result.httpStatus = reply.status;
    // All three must hold: a 200 whose body is no JSON object, or has no true "ok", counts as a
    // failure and the report is saved.
    result.ok = reply.status == 200 && object != nullptr && (bool) object->getProperty ("ok");
    result.id = object != nullptr && object->hasProperty ("id") ? object->getProperty ("id").toString() : juce::String();
    // A 200 with "ok" false and "error" "full" gives "full"; a 200 with a web page as its body
    // gives "the store answered 200". A success gets a text here too, but handle reads it only
    // after a failure.
    if (reply.status == 0)
        result.error = noConnection;
    else if (object != nullptr && object->hasProperty ("error"))
        result.error = object->getProperty ("error").toString();
    else
        result.error = "the store answered " + juce::String (reply.status);

    // Saved here and not in handle, so the file is written even when the card has been closed
    // meanwhile.
    if (! result.ok)
    {
        // The log folder is the fallback, and may not have been made yet.
        Log::file().getParentDirectory().createDirectory();
        result.savedFile = save (json, plugin);
    }
    return result;
}

// Must run on the message thread, as it changes components. The log line comes before the card is
// looked up, so the outcome is recorded without a card too.
void ReportCard::handle (const SendResult& result)
{
    if (result.ok)
        Log::write ("Report sent (" + result.id + ")");
    else
        Log::write ("Report not sent (status " + juce::String (result.httpStatus) + ")"
                    + (result.savedFile.isNotEmpty() ? ", saved as a file" : ""));

    auto* card = result.card.getComponent();
    if (card == nullptr)
        return;

    card->sending = false;
    if (result.ok)
    {
        card->sent = true;
        card->status = "Sent. Thank you!";
        if (result.id.isNotEmpty())
            card->status << " Report number " << result.id << ".";
        card->text.clear();   // and its undo history with it
        card->sendButton.setButtonText ("Sent");
        card->cancelButton.setButtonText ("Close");
    }
    else
    {
        card->status = "Could not send it (" + result.error + ").";
        // The path is empty when no folder took the file, and then neither this sentence nor the
        // link appears.
        if (result.savedFile.isNotEmpty())
            card->status << savedSentence();
        card->savedFile = result.savedFile;
        // The message stays in the field, so the next try builds a new report from it. After a
        // success the button stays disabled.
        card->sendButton.setEnabled (true);
        card->sendButton.setButtonText ("Try again");
    }
    // The status made the card taller, so what hangs from its lower edge has to move.
    card->resized();
    card->repaint();
}
