#include "processor/PluginProcessor.h"

#include "editor/PlaceholderEditor.h"

namespace
{
    using Set = juce::AudioChannelSet;

    // The LITE start values go in as if the host had set them: the owner's listeners
    // hear of them, but no gesture is drawn around them, so no automation point is made.
    void setStartValue (juce::RangedAudioParameter* p, float plain)
    {
        if (p != nullptr)
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    constexpr const char* hiddenStateType = "LITEHIDDEN";

    // The framework's binary state: a magic word, the text's length, the XML text. A
    // blob cut off before the length it declares is refused whole: the XML reader would
    // take a document cut inside its first tag as an empty state, which sets every
    // parameter back to its default.
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int size)
    {
        constexpr std::uint32_t magic = 0x21324356; // "VC2!"
        constexpr int header = 8;
        if (data == nullptr || size <= header || juce::ByteOrder::littleEndianInt (data) != magic)
            return {};
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (length <= 0 || length > (juce::int64) size - header)
            return {};

        juce::XmlDocument document (juce::String::fromUTF8 (static_cast<const char*> (data) + header, (int) length));
        auto xml = document.getDocumentElement();
        if (document.getLastParseError().isNotEmpty())
            return {};
        return xml;
    }
}

//==============================================================================
juce::AudioProcessor::BusesProperties QuillmoxProcessor::stereoBuses (bool activeByDefault)
{
    return BusesProperties()
        .withInput ("Input", Set::stereo(), activeByDefault)
        .withOutput ("Output", Set::stereo(), activeByDefault);
}

QuillmoxProcessor::HiddenSettings::HiddenSettings()
    : juce::AudioProcessor (stereoBuses (false)),
      tree (*this, nullptr, "QUILLMOX", createLayout (2))
{
}

QuillmoxProcessor::HiddenSettings::~HiddenSettings() = default;

//==============================================================================
QuillmoxProcessor::QuillmoxProcessor (bool liteEdition)
    : juce::AudioProcessor (stereoBuses (true)),
      lite (liteEdition),
      parameters (*this, nullptr, "QUILLMOX", createLayout (liteEdition ? 1 : 0))
{
    if (lite)
    {
        hiddenSet = std::make_unique<HiddenSettings>();
        Log::setName ("QUILLMOX LITE");
        liteFolders = true;
        captureBars = 2;
        mixWithPinned = true;
        mixWithTrack = true;
        setStartValue (findParameter ("chaos"), 30.0f);
        setStartValue (findParameter ("mix"), 40.0f);
        setStartValue (findParameter ("cut"), 2.0f);
        liteThru = true;
    }

    cacheRawValues();
    bypassParameter = findParameter ("bypass");

    chaosSeen = chaos01();
    keepSeen = keepOn();
    grooveSeen = grooveOn();

    loadDefaultPreset();

    startTimer (33);
    Log::write ("---- " + Log::currentName() + " " + version + " opened");
}

QuillmoxProcessor::~QuillmoxProcessor()
{
    stopTimer();
}

//==============================================================================
const juce::String QuillmoxProcessor::getName() const
{
    return lite ? "QUILLMOX LITE" : "QUILLMOX";
}

juce::AudioProcessorParameter* QuillmoxProcessor::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* QuillmoxProcessor::createEditor()
{
    return new PlaceholderEditor (*this);
}

bool QuillmoxProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto out = layout.outputBuses.isEmpty() ? Set::disabled() : layout.outputBuses.getReference (0);
    if (out != Set::mono() && out != Set::stereo())
        return false;

    const auto in = layout.inputBuses.isEmpty() ? Set::disabled() : layout.inputBuses.getReference (0);
    return in == out || in.size() == 0;
}

//==============================================================================
juce::ValueTree QuillmoxProcessor::currentState()
{
    auto tree = parameters.copyState();
    if (hiddenSet != nullptr)
    {
        juce::ValueTree hidden (hiddenStateType);
        hidden.appendChild (hiddenSet->tree.copyState(), nullptr);
        tree.appendChild (hidden, nullptr);
    }

    tree.setProperty ("captureBars", captureBars, nullptr);
    tree.setProperty ("thru", thru.load(), nullptr);
    if (uiScale > 0.0)
        tree.setProperty ("uiScale", uiScale, nullptr);
    tree.setProperty ("advanced", advanced, nullptr);
    tree.setProperty ("mixWithTrack", mixWithTrack.load(), nullptr);
    tree.setProperty ("mixWithPinned", mixWithPinned.load(), nullptr);
    return tree;
}

void QuillmoxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto tree = currentState();
    if (! tree.isValid())
        return;
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuillmoxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loading = true;

    auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("QUILLMOX"))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    captureBars = juce::jlimit (0, 8, (int) tree.getProperty ("captureBars", 1));
    thru = false;
    capturing = false;
    uiScale = (double) tree.getProperty ("uiScale", 0.0);
    advanced = (bool) tree.getProperty ("advanced", false);

    if (tree.hasProperty ("mixWithTrack"))
    {
        mixWithTrack = (bool) tree.getProperty ("mixWithTrack");
        mixWithPinned = (bool) tree.getProperty ("mixWithPinned", false);
    }
    else if (tree.hasProperty ("loop"))
    {
        mixWithTrack = true;
    }
    mixWithLogged = mixWithTrack.load();

    if (hiddenSet != nullptr)
    {
        auto hidden = tree.getChildWithName (hiddenStateType);
        const auto source = hidden.isValid() && hidden.getNumChildren() > 0 ? hidden.getChild (0) : tree;
        hiddenSet->tree.replaceState (source.createCopy());
        if (hidden.isValid())
            tree.removeChild (hidden, nullptr);
    }

    parameters.replaceState (tree);

    chaosSeen = chaos01();
    keepSeen = keepOn();
    grooveSeen = grooveOn();
    flavoursSeen = flavours().mask();
}

void QuillmoxProcessor::move (const juce::String& text)
{
    Log::write ("Move: " + text);
}
