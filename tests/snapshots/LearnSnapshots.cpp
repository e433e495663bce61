#include "core/KRParametersIDs.h"
#include "engine/KRMidiMappingsManager.h"
#include "snapshots/KRShownEditor.h"
#include "support/KRAudioThreadUpdates.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRTransportComponent.h"

#include <stdexcept>
#include <thread>

namespace
{
/** Learns a note for a function the way a controller does it: the note arrives in a block on an
    audio thread while the settings page shows. */
void learnOnTheAudioThread(KRTestInstance& instance, int function, int note)
{
    auto& mappings = instance.mappings;
    {
        const juce::ScopedLock sl(mappings.mappingsLock);
        mappings.learnIndex = function;
        mappings.learnArmed = true;
    }

    std::thread audio(
        [&instance, note]
        {
            juce::AudioBuffer<float> buffer(2, 64);
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)90), 0);

            const juce::ScopedLock sl(instance.processor.getCallbackLock());
            instance.processor.processBlock(buffer, midi);
        });
    audio.join();

    // What the block learned reaches the page by the updaters' timer, never by a posted message.
    if (!KRAudioThreadUpdates::deliver())
        throw std::runtime_error("the learned note never reached the message thread");
}

// The first rows after two learns: Bypass learns a new note; Transport Sync already held its note
// while it answered to controllers, so only its mode changes. Both rows show KEY lit and the note.
const KRSnapshots::Registration learnedNoteScene("midi-settings-learned-notes",
                                                 [](KRSnapshots::Context& context)
                                                 {
                                                     KRShownEditor shown(800, KRExtraPanel::settings);
                                                     auto& mappings = shown.instance.mappings;
                                                     mappings.setControllerNote(1, 62);
                                                     KRMessageLoop::runUntilIdle();

                                                     learnOnTheAudioThread(shown.instance, 0, 60);
                                                     learnOnTheAudioThread(shown.instance, 1, 62);
                                                     shown.save(context, "midi-settings-learned-notes");
                                                 });

// The tempo's learn menu, opened at the middle of the tempo by a right click, with the transport
// synced to the host and running free. The press reaches the tempo's value box, which covers it.
const KRSnapshots::Registration tempoLearnMenuScene(
    "tempo-learn-menu",
    [](KRSnapshots::Context& context)
    {
        for (const bool synced : {true, false})
        {
            KRShownEditor shown(800);
            shown.instance.playhead.setSyncToHost(synced, true);
            KRMessageLoop::runUntilIdle();
            auto& editor = *shown.editor;
            auto& tempo = *editor.headerPanel->transport->tempoSlider;
            const auto centre = editor.getLocalPoint(&tempo, tempo.getLocalBounds().getCentre());

            auto* pressed = editor.getComponentAt(centre);
            if (pressed == nullptr || pressed->getComponentID() != KRParametersIDs::transportTempo)
                throw std::runtime_error("a press on the tempo reaches no learnable control");

            juce::Desktop::setMousePosition(editor.localPointToGlobal(centre));
            KRX11::dispatchPendingEvents(editor);
            const auto at = pressed->getLocalPoint(&editor, centre).toFloat();
            if (!editor.globalMouseListener.showPopupForComponent(
                    KRUiTest::mouseAt(*pressed, at, KRUiTest::rightButton)))
                throw std::runtime_error("the tempo opened no learn menu");

            shown.snap(context, synced ? "tempo-learn-menu-synced" : "tempo-learn-menu-free");
            context.closeMenus();
        }
    });
} // namespace
