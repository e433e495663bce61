#pragma once

#include <JuceHeader.h>

#include "core/KRManager.h"
#include "core/KRPlayhead.h"

/** The audio processor that every host wrapper and the standalone holder create.

    It declares the buses and the identity, publishes the host parameters (plug-in only), runs
    each block (host transport, learned MIDI, gate, free-running advance) and turns the instance
    state into the host's state block and back. Everything else lives in the manager.

    Standalone or plug-in is decided at run time: the program counts as standalone when JUCE's
    application factory is registered.
*/
class KRProcessor : public juce::AudioProcessor
{
public:
    KRProcessor();
    ~KRProcessor() override;

    //==============================================================================
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    /** Runs under the callback lock, which the caller holds for the whole block. [audio thread] */
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    //==============================================================================
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Ostinel 2"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    /** The engine's own "Bypass" parameter (null in the standalone application), so that a host
        wrapper does not add a second bypass of its own. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}

    //==============================================================================
    void getStateInformation(juce::MemoryBlock& destData) override;

    /** Loads a state block whose root is the state tag (in any letter case); anything else is
        ignored. [any thread] */
    void setStateInformation(const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Registered with JUCE and kept here as well: the instance tells its listeners (the host's
        wrapper) of the values it pushes itself, see tellHost. [any thread] */
    void addListener(juce::AudioProcessorListener* listener) override;
    void removeListener(juce::AudioProcessorListener* listener) override;

    /** Tells the listeners that the parameter at parameterIndex changed to value, inside a change
        gesture of its own when wrapInGesture. Each call into the host is made with no lock held
        (JUCE's own way, the parameter's sendValueChangedMessageToListeners, holds the parameter's
        listener lock across it) and as a call out of this instance (KRManager::callOut), counted
        against its own updates under way on this thread, if any: an instance ended meanwhile on
        another thread waits for no host that may wait for that thread, and an update of another
        instance that this runs inside (a host that saves this instance while it answers the
        other's push) is neither held up nor stopped by it. Returns false when the instance's
        deliveries were cancelled (it is going) before or during a call: the caller then returns
        at once, touching nothing of it. [message thread] */
    bool tellHost(int parameterIndex, float value, bool wrapInGesture);

    //==============================================================================
    /** Constructed first, with a reference to the playhead that is constructed right after it. */
    KRManager manager;
    KRPlayhead playhead;

private:
    void readHostPosition(const juce::AudioPlayHead::PositionInfo& position);

    bool isListening(juce::AudioProcessorListener* listener) const;

    // Guarded by the lock, which is held around nothing but the list.
    juce::CriticalSection hostListenersLock;
    juce::Array<juce::AudioProcessorListener*> hostListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRProcessor)
};
