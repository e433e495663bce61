// Listeners and the host hear of a change after the change's locks are released: an editor that
// repaints for 60 ms, or a host that takes its time over a pushed value, must never hold up the
// audio thread. Each case makes one change on the message thread and, from inside every
// notification and every host push it causes, runs an audio block the way a host does (under the
// callback lock, with a learned MIDI function that takes the sequencer's lock) and checks that
// the block finishes while the listener is still running.

#include "core/KRExposedParameter.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "core/KRDelivery.h"
#include "support/KRWait.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr int blockLength = 64;

/** Runs audio blocks on threads of their own while a listener waits for them. */
class AudioThreadProbe
{
public:
    explicit AudioThreadProbe(KRProcessor& p) : processor(p)
    {
        auto& mappings = *processor.manager.midiMappingsManager;
        mappings.setControllerCC(indexOf(mappings, "Dry_Wet"), dryWetController);
        mappings.setControllerCC(indexOf(mappings, "Save"), saveController);
    }

    ~AudioThreadProbe() { joinAll(); }

    /** One block with a learned dry/wet and library change, run from inside a listener. */
    void probe()
    {
        ++probes;
        if (blockedOnce)
            return; // once is enough to fail; no need to wait again for every notification

        // The learned "Save" always changes whether the library shows, so it takes the lock of
        // the manager's interface state.
        auto done = std::make_shared<juce::WaitableEvent>();
        threads.emplace_back(
            [this, done, value = probes % 100, library = processor.manager.showLibrary ? 0 : 127]
            {
                juce::AudioBuffer<float> buffer(2, blockLength);
                buffer.clear();
                juce::MidiBuffer midi;
                midi.addEvent(juce::MidiMessage::controllerEvent(1, dryWetController, value), 0);
                midi.addEvent(juce::MidiMessage::controllerEvent(1, saveController, library), 1);

                const juce::ScopedLock sl(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
                done->signal();
            });

        // A block that waits for this listener to return never finishes while the listener waits
        // here: the cap only keeps such a block from hanging the test.
        if (!done->wait(KRWait::defaultCapMs))
            blockedOnce = true;
    }

    void joinAll()
    {
        for (auto& t : threads)
            t.join();
        threads.clear();
    }

    int probes = 0;
    bool blockedOnce = false;

private:
    static int indexOf(KRMidiMappingsManager& mappings, const juce::String& id)
    {
        return mappings.getControllerWithName(id)->index;
    }

    static constexpr int dryWetController = 20;
    static constexpr int saveController = 21;

    KRProcessor& processor;
    std::vector<std::thread> threads;
};

/** Probes from inside every notification of the instance and every value pushed to the host. */
struct ProbingListener : KRSequencer::Listener,
                         KRPlayhead::Listener,
                         KRManager::Listener,
                         juce::AudioProcessorListener
{
    ProbingListener(KRProcessor& p, AudioThreadProbe& probeToUse) : processor(p), probe(probeToUse)
    {
        processor.manager.sequencer->listeners.add(this);
        processor.playhead.listeners.add(this);
        processor.manager.listeners.add(this);
        processor.addListener(this);
    }

    ~ProbingListener() override
    {
        processor.manager.sequencer->listeners.remove(this);
        processor.playhead.listeners.remove(this);
        processor.manager.listeners.remove(this);
        processor.removeListener(this);
    }

    void check()
    {
        if (active)
            probe.probe();
    }

    // KRSequencer::Listener
    void sequencesWereUpdated() override { check(); }
    void numOfStepsChanged(juce::uint8) override { check(); }
    void sequenceRangeChanged(juce::Range<juce::uint8>) override { check(); }
    void dryWetChanged(double) override { check(); }
    void quantizationChanged(KRNoteLength, bool) override { check(); }
    void complexityChanged(double) override { check(); }
    void filterFrequencyChanged(float) override { check(); }
    void motionChanged(KRMotion) override { check(); }
    void infinityCycleCounterChanged() override { check(); }

    // KRPlayhead::Listener
    void syncToHostChanged(bool) override { check(); }
    void transportChanged(bool) override { check(); }
    void tempoChanged(double) override { check(); }
    void rangeChanged(const juce::Range<double>&) override { check(); }

    // KRManager::Listener
    void editorHeightChanged(int) override { check(); }
    void extraPanelChanged(KRExtraPanel) override { check(); }
    void showLibraryChanged(bool, bool) override { check(); }

    // The host hears of a value pushed to it.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override { check(); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    KRProcessor& processor;
    AudioThreadProbe& probe;
    bool active = false;
};

struct Change
{
    const char* name;
    std::function<void(KRProcessor&)> prepare;
    std::function<void(KRProcessor&)> make;
};

void nothing(KRProcessor&) {}

std::unique_ptr<juce::XmlElement> savedState(KRProcessor& p)
{
    auto state = std::make_unique<juce::XmlElement>("kerrowan.ostinel2_State");
    p.manager.saveStateToXml(state.get(), false);
    return state;
}

/** A state that differs from a fresh instance's in the length, range, step length and tempo. */
std::unique_ptr<juce::XmlElement> changedState()
{
    KRProcessor other;
    auto& s = *other.manager.sequencer;
    s.setQuantization(KRNoteLength::eighthTriplet, false);
    s.setNumOfSteps(24, false, true, false);
    s.setSequenceRange({3, 17}, false);
    s.setDryWet(0.4, false);
    other.manager.setEditorHeight(700, false);
    other.playhead.setSyncToHost(false, false);
    other.playhead.setTempo(93.0, false);
    return savedState(other);
}
} // namespace

TEST(KRLockHoldingThreads, ABlockRunsWhileListenersAndTheHostHearOfAChange)
{
    const std::vector<Change> changes{
        {"sequence length", nothing,
         [](KRProcessor& p) { p.manager.sequencer->setNumOfSteps(40, false, true, false); }},
        {"sequence range", nothing,
         [](KRProcessor& p) {
             p.manager.sequencer->setSequenceRange({2, 9}, false);
         }},
        {"step length, straight to triplet", nothing,
         [](KRProcessor& p) { p.manager.sequencer->setQuantization(KRNoteLength::eighthTriplet, false); }},
        {"dry/wet", nothing, [](KRProcessor& p) { p.manager.sequencer->setDryWet(0.3, false); }},
        {"complexity", nothing, [](KRProcessor& p) { p.manager.sequencer->setComplexity(0.2, false, true); }},
        {"filter cutoff", nothing,
         [](KRProcessor& p) { p.manager.sequencer->setFilterFrequency(800.0f, false); }},
        {"generate", nothing, [](KRProcessor& p) { p.manager.sequencer->generateRandomSequence(); }},
        {"sequencer state", nothing,
         [](KRProcessor& p)
         {
             auto state = changedState();
             p.manager.sequencer->loadStateFromXml(state->getChildByName("sequencer"));
         }},
        {"instance state", nothing,
         [](KRProcessor& p)
         {
             auto state = changedState();
             p.manager.loadStateFromXml(state.get(), false);
         }},
        {"undo",
         [](KRProcessor& p)
         {
             auto& history = p.manager.actionManager;
             history.startAction();
             p.manager.sequencer->setMotion(KRMotion::backward, false);
             p.manager.sequencer->setNumOfSteps(48, false, true, false);
             history.endAction();
         },
         [](KRProcessor& p) { p.manager.actionManager.undo(); }},
        {"tempo", [](KRProcessor& p) { p.playhead.setSyncToHost(false, false); },
         [](KRProcessor& p) { p.playhead.setTempo(101.0, true); }},
        {"play", [](KRProcessor& p) { p.playhead.setSyncToHost(false, false); },
         [](KRProcessor& p) { p.playhead.setPlaying(true, true); }},
        {"sync", nothing, [](KRProcessor& p) { p.playhead.setSyncToHost(false, true); }},
        {"library shown", nothing, [](KRProcessor& p) { p.manager.setShowLibrary(true, false); }},
        {"extra page", nothing, [](KRProcessor& p) { p.manager.setExtraPanel(KRExtraPanel::settings); }},
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.name);

        KRProcessor processor;
        processor.prepareToPlay(48000.0, blockLength);
        AudioThreadProbe probe(processor);
        ProbingListener listener(processor, probe);
        change.prepare(processor);

        listener.active = true;
        change.make(processor);
        listener.active = false;
        probe.joinAll();

        EXPECT_GT(probe.probes, 0) << "the change told nobody";
        EXPECT_FALSE(probe.blockedOnce) << "an audio block waited for a listener or the host";

        // Let the pushes and notifications the blocks posted run while the instance exists.
        EXPECT_TRUE(KRDelivery::everythingWaiting());
    }
}
