#include "engine/KRMidiMappingsManager.h"
#include "snapshots/KRShownEditor.h"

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
}

// The first rows after two learns: Bypass learns a new note; Transport Sync already held its note
// while it answered to controllers, so only its mode changes. Both rows show KEY lit and the note.
const KRSnapshots::Registration learnedNoteScene("midi-settings-learned-notes",
                                                 [](KRSnapshots::Context& context)
                                                 {
                                                     KRShownEditor shown(800, KRExtraPanel::settings);
                                                     auto& mappings = shown.instance.mappings;
                                                     mappings.setControllerNote(1, 62);
                                                     KRUiTest::runMessageLoop();

                                                     learnOnTheAudioThread(shown.instance, 0, 60);
                                                     learnOnTheAudioThread(shown.instance, 1, 62);
                                                     shown.save(context, "midi-settings-learned-notes");
                                                 });
} // namespace
