#include "core/KRProcessor.h"
#include "core/KRStandaloneScope.h"
#include "snapshots/KRSnapshots.h"
#include "standalone/KRDummyAudioType.h"
#include "standalone/KRStandaloneHolder.h"
#include "support/KRUiTestHelpers.h"
#include "ui/panels/KRSettingsPanel.h"
#include "ui/toolkit/KREditor.h"

#include <cstdlib>

namespace
{
/** The standalone program's editor with the settings page shown: the dummy type is offered and
    one of its devices is open. */
void drawSettings(KRSnapshots::Context& context)
{
    KRStandaloneScope standalone;
    setenv("OSTINEL_DUMMY_AUDIO", "2", 1);
    auto holder = std::make_unique<KRStandaloneHolder>();
    unsetenv("OSTINEL_DUMMY_AUDIO");

    auto& devices = holder->deviceManager;
    devices.setCurrentAudioDeviceType("Dummy", true);
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = KRDummyAudioType::deviceName(1);
    devices.setAudioDeviceSetup(setup, true);

    if (devices.getCurrentAudioDevice() == nullptr)
        throw std::runtime_error("no dummy device opened");

    auto& editor = *holder->editor;
    KRUiTest::OnDesktop shown(editor);
    holder->manager->setExtraPanel(KRExtraPanel::settings);
    KRMessageLoop::runUntilIdle();

    // Inputs as the watcher would list them (none is enabled: they do not exist).
    auto& page = *editor.settingsPanel;
    holder->manager->midiManager.midiInputs = {juce::MidiDeviceInfo("USB MIDI Keyboard", "in-1"),
                                               juce::MidiDeviceInfo("Pedal Board", "in-2")};
    page.midiInputsUpdated();
    KRMessageLoop::runUntilIdle();
    context.save(editor, "standalone-settings", editor.getWidth(), editor.getHeight());

    // The audio list open with its sections.
    page.audioDeviceBox->showPopup();
    KRMessageLoop::runUntilIdle();
    context.save(editor, "standalone-settings-audio-list", editor.getWidth(), editor.getHeight());
    context.closeMenus();

    holder->manager->setExtraPanel(KRExtraPanel::none);
}

const KRSnapshots::Registration settingsScene("standalone-settings", drawSettings);
} // namespace
