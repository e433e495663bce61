// The settings page's device section: audio output, MIDI output and MIDI inputs of the
// standalone program. A plug-in builds none of it, and every operation here does nothing there.

#include "ui/panels/KRSettingsPanel.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "standalone/KRStandaloneHolder.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/toolkit/KRFonts.h"

namespace
{
bool isStandalone()
{
    return juce::JUCEApplicationBase::isStandaloneApp();
}
} // namespace

//==============================================================================
KRSettingsPanel::MidiInputsListModel::MidiInputsListModel(KRSettingsPanel& pageToUse,
                                                          KRMidiManager& midiManagerToUse)
    : panel(pageToUse), midiManager(midiManagerToUse)
{
}

int KRSettingsPanel::MidiInputsListModel::getNumRows()
{
    return midiManager.midiInputs.size();
}

juce::MidiDeviceInfo KRSettingsPanel::MidiInputsListModel::deviceAt(int row) const
{
    const auto inputs = midiManager.midiInputs;
    return juce::isPositiveAndBelow(row, inputs.size()) ? inputs.getReference(row) : juce::MidiDeviceInfo();
}

bool KRSettingsPanel::MidiInputsListModel::isEnabled(const juce::MidiDeviceInfo& device) const
{
    return panel.deviceManager != nullptr && device.identifier.isNotEmpty() &&
           panel.deviceManager->isMidiInputDeviceEnabled(device.identifier);
}

void KRSettingsPanel::MidiInputsListModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height,
                                                            bool)
{
    if (panel.holder == nullptr)
        return;

    const auto w = (float)width;
    const auto h = (float)height;
    const auto inset = 0.0221495f * h;
    const auto areaWidth = juce::jmax(0.0f, w - 2.0f * inset);
    const auto areaHeight = juce::jmax(0.0f, h - 2.0f * inset);

    const auto device = deviceAt(row);
    auto textOffset = 0.0575f * areaWidth;

    if (isEnabled(device))
    {
        const auto dot = 0.2f * areaHeight;
        g.setColour(KRColours::greenCenter);
        g.fillEllipse(0.045f * areaWidth, inset + (areaHeight - dot) / 2.0f, dot, dot);
        textOffset += 0.025f * areaWidth;
    }

    g.setColour(KRColours::whiteActiveText);
    g.setFont(KRFonts::fonts().bold(0.38f * areaHeight, 0.1f));
    g.drawText(device.name, juce::Rectangle<float>(inset + textOffset, inset, areaWidth, areaHeight),
               juce::Justification::centredLeft, true);
}

void KRSettingsPanel::MidiInputsListModel::listBoxItemClicked(int row, const juce::MouseEvent& e)
{
    // Only the left button switches a device.
    if (panel.holder == nullptr || !KRLeftButtonOnly<juce::Component>::isLeftButtonAlone(e.mods))
        return;

    const auto device = deviceAt(row);

    if (device.identifier.isEmpty())
        return;

    panel.holder->setMidiInputEnabled(device.identifier, !isEnabled(device));

    if (panel.midiInputsList != nullptr)
        panel.midiInputsList->repaintRow(row);
}

//==============================================================================
/** Follows what decides whether the page is on screen: its own and its parents' visibility, its
    window, that window's minimising where JUCE hears of it, and the window's coming to the front,
    which a window manager's restoring of a minimised window brings. */
class KRSettingsPanel::ShowingWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatcher(KRSettingsPanel& p) : juce::ComponentMovementWatcher(&p), panel(p) {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized(bool, bool) override {}
    void componentPeerChanged() override { panel.updateInputsWatch(); }
    void componentVisibilityChanged() override { panel.updateInputsWatch(); }

    void componentBroughtToFront(juce::Component& c) override
    {
        // A restored window says nothing else: what showed before is brought up to date too.
        juce::ComponentMovementWatcher::componentVisibilityChanged(c);
        panel.updateInputsWatch();
    }

private:
    KRSettingsPanel& panel;
};

//==============================================================================
void KRSettingsPanel::buildDeviceSection()
{
    const auto makeBox = [this](std::unique_ptr<juce::ComboBox>& box)
    {
        box = std::make_unique<KRLeftButtonOnly<juce::ComboBox>>(juce::String());
        box->setJustificationType(juce::Justification::centredLeft);
        box->setLookAndFeel(&comboLookAndFeel);
        box->addListener(this);
        addAndMakeVisible(*box);
    };

    makeBox(audioDeviceBox);
    makeBox(midiOutputBox);

    midiInputsModel = std::make_unique<MidiInputsListModel>(*this, manager.midiManager);
    midiInputsList = std::make_unique<juce::ListBox>("midiInputs", midiInputsModel.get());
    midiInputsList->setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    midiInputsList->setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(*midiInputsList);

    addLabel(midiInputLabel, "MIDI Input");
    addLabel(audioDeviceLabel, "Audio Device");
    addLabel(midiOutputLabel, "MIDI Output");

    showingWatcher = std::make_unique<ShowingWatcher>(*this);
}

void KRSettingsPanel::setHolder(KRStandaloneHolder* newHolder)
{
    if (!isStandalone())
        return;

    holder = newHolder;

    if (deviceManager != nullptr)
        deviceManager->removeChangeListener(this);

    deviceManager = holder != nullptr ? &holder->deviceManager : nullptr;

    if (deviceManager != nullptr)
        deviceManager->addChangeListener(this);
}

juce::Array<int> KRSettingsPanel::firstDeviceIds(const juce::Array<int>& deviceCounts)
{
    juce::Array<int> firstIds;
    auto first = 1;

    for (auto count : deviceCounts)
    {
        firstIds.add(first);

        // The next type starts at 1 + the next multiple of 48 that leaves this type's IDs
        // behind, so a type of 48 devices or fewer takes exactly one block of 48.
        const auto last = first + juce::jmax(0, count) - 1;
        auto next = first + 48;

        while (next <= last)
            next += 48;

        first = next;
    }

    return firstIds;
}

void KRSettingsPanel::updateAudioDevices()
{
    if (!isStandalone() || holder == nullptr || deviceManager == nullptr || audioDeviceBox == nullptr)
        return;

    audioDeviceBox->clear(juce::dontSendNotification);
    deviceTypeNames.clear();
    deviceTypeOfId.clear();

    const auto& types = deviceManager->getAvailableDeviceTypes();
    juce::Array<int> counts;

    for (auto* type : types)
        counts.add(type->getDeviceNames(false).size());

    const auto firstIds = firstDeviceIds(counts);
    auto* current = deviceManager->getCurrentAudioDevice();
    auto selectedId = 0;

    for (int k = 0; k < types.size(); ++k)
    {
        auto* type = types[k];
        const auto names = type->getDeviceNames(false);
        const auto first = firstIds[k];

        deviceTypeNames.add(type->getTypeName());
        audioDeviceBox->addSectionHeading(type->getTypeName());
        audioDeviceBox->addItemList(names, first);

        for (int j = 0; j < names.size(); ++j)
            deviceTypeOfId[first + j] = k;

        // A current device that its type no longer lists selects nothing.
        if (current != nullptr && current->getTypeName() == type->getTypeName())
            if (const auto e = names.indexOf(current->getName()); e >= 0)
                selectedId = first + e;
    }

    audioDeviceBox->setSelectedId(selectedId, juce::dontSendNotification);

    if (midiOutputBox == nullptr)
        return;

    midiOutputBox->clear(juce::dontSendNotification);
    midiOutputs = juce::MidiOutput::getAvailableDevices();
    midiOutputBox->addItem("None", 1);
    auto outputId = 1;

    for (int i = 0; i < midiOutputs.size(); ++i)
    {
        midiOutputBox->addItem(midiOutputs[i].name, i + 2);

        if (outputId == 1 && holder->midiOutputIdentifier.isNotEmpty() &&
            midiOutputs[i].identifier == holder->midiOutputIdentifier)
            outputId = i + 2;
    }

    midiOutputBox->setSelectedId(outputId, juce::dontSendNotification);
}

bool KRSettingsPanel::deviceBoxChanged(juce::ComboBox* box)
{
    if (!isStandalone() || box == nullptr)
        return false;

    if (box == audioDeviceBox.get())
    {
        chooseAudioDevice();
        return true;
    }

    if (box == midiOutputBox.get())
    {
        if (holder == nullptr)
            return true;

        const auto id = box->getSelectedId();

        if (id <= 1)
            holder->setMidiOutputDevice({});
        else if (id - 2 < midiOutputs.size())
            holder->setMidiOutputDevice(midiOutputs[id - 2].identifier);

        return true;
    }

    return false;
}

void KRSettingsPanel::chooseAudioDevice()
{
    if (deviceManager == nullptr)
        return;

    const auto found = deviceTypeOfId.find(audioDeviceBox->getSelectedId());

    if (found == deviceTypeOfId.end())
        return;

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = audioDeviceBox->getText();

    // Without the audio callback lock: the device manager synchronises itself, and closing a
    // device waits for its audio thread, which may be waiting for that very lock.
    deviceManager->setCurrentAudioDeviceType(deviceTypeNames[found->second], true);
    deviceManager->setAudioDeviceSetup(setup, true);
}

void KRSettingsPanel::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (deviceManager != nullptr && source == deviceManager)
        updateAudioDevices();
}

void KRSettingsPanel::visibilityChanged()
{
    updateInputsWatch();
}

void KRSettingsPanel::updateInputsWatch()
{
    if (midiInputsList == nullptr || !isShowing())
    {
        midiInputsWatch.reset();
        return;
    }

    // The Watch asks again at each poll: a window minimised without a word to its pages stops the
    // polls there, and its coming back brings the page here.
    if (midiInputsWatch == nullptr)
        midiInputsWatch =
            std::make_unique<KRMidiManager::Watch>(*midiManager, [this] { return isShowing(); });
    else
        midiInputsWatch->recheck();
}

void KRSettingsPanel::midiInputsUpdated()
{
    if (isStandalone() && midiInputsList != nullptr)
        midiInputsList->updateContent();
}

void KRSettingsPanel::midiConnectionsUpdated()
{
    midiInputsUpdated();
}
