#pragma once

#include <JuceHeader.h>

#include "core/KRNoteLength.h"
#include "core/KROrderedChange.h"
#include "core/KRPlayhead.h"
#include "engine/KRSequencerTypes.h"
#include "krk/krk_ListenerList.h"

#include <array>
#include <atomic>
#include <memory>
#include <random>

class KRManager;
class KRFilter;
class KRExposedParameter;

/** The engine of an instance: the two 64-step sequences, every setting of the gate, pattern
    generation and editing, the per-sample gate, the dry/wet mix and the filter.

    Pages, the undo history, the MIDI mappings and the host parameters read the members directly
    and change them only through the setters and editing operations, which may run on the message
    thread, a host thread or the audio thread. They take `mutex` while they change the data, and
    only then; every change is announced through `listeners` once the locks are released, and a
    change that did not come from the host is pushed to its host parameter when the program runs
    as a plug-in.

    The settings are atomics, so any thread may read one at any time. The steps, the fixed steps,
    the mute orders and the density limits are read under `mutex` (the gate works on a copy it
    takes under the mutex). The audio thread runs the setters and the cycle actions only once it
    holds every lock they take, got by trying (KRManager::ChangeLocks, the gate's cycle end), and
    they allocate nothing: the lists they build have room for every step.

    Per-sequence members hold the left sequence at index 0 and the right one at index 1.
*/
class KRSequencer
{
public:
    //==============================================================================
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void sequencesWereUpdated() {}
        virtual void lockForStepChanged(bool /*isLeft*/, juce::uint8 /*step*/) {}
        virtual void numOfStepsChanged(juce::uint8) {}
        virtual void densityResetChanged() {}
        virtual void densityEnabledChanged(bool) {}
        virtual void densityCounterChanged(juce::uint8) {}
        virtual void densityLimitsChanged(juce::Range<juce::uint8>) {}
        virtual void sequenceRangeChanged(juce::Range<juce::uint8>) {}
        virtual void dryWetChanged(double) {}
        virtual void quantizationChanged(KRNoteLength, bool /*isTriplet*/) {}
        virtual void motionChanged(KRMotion) {}
        virtual void flowModeChanged(bool) {}
        virtual void infinityStepsChanged(juce::uint8) {}
        virtual void infinityActiveChanged(bool) {}
        virtual void stereoSequencerActiveChanged(bool) {}
        virtual void linkSequencersActiveChanged(bool) {}
        virtual void lockStepsActiveChanged(bool) {}
        virtual void randomModeChanged(KRRandomMode) {}
        virtual void bypassChanged(bool) {}
        virtual void filterFrequencyChanged(float) {}
        virtual void filterResonanceChanged(float) {}
        virtual void filterTypeChanged(KRFilterType) {}
        virtual void filterActiveChanged(bool) {}
        virtual void smoothChanged(double) {}
        virtual void shuffleChanged(double) {}
        virtual void disintegrationActiveChanged(bool) {}
        virtual void growActiveChanged(bool) {}
        virtual void disGrowStepsSizeChanged(juce::uint8) {}
        virtual void sequenceStepChanged(bool /*isLeft*/, juce::uint8 /*step*/) {}
        virtual void disGrowCycleCounterChanged() {}
        virtual void infinityCycleCounterChanged() {}
        virtual void complexityChanged(double) {}
    };

    //==============================================================================
    explicit KRSequencer(KRManager& manager);
    ~KRSequencer();

    /** Prepares the filter and sizes the wet buffer; takes no lock and notifies nobody. */
    void prepareToPlay(double sampleRate, int samplesPerBlock, int numChannels);

    /** Gates, mixes and filters one block in place; audio thread. */
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages);

    //==============================================================================
    // State

    /** Every setting of the engine with both sequences, as plain values: what a state, a preset,
        a quick preset or an undo step brings back. */
    struct Settings
    {
        KRNoteLength quantization = KRNoteLength::sixteenth;
        juce::uint8 numOfSteps = 16;
        juce::uint8 sequenceStart = 0;
        juce::uint8 sequenceEnd = 15;
        double shuffle = 0.0;
        double smooth = 0.5;
        double dryWet = 1.0;
        double complexity = 0.55;
        bool lockStepsActive = false;
        juce::uint8 densityCounter = 0;
        bool densityEnabled = true;
        float filterFrequency = 20001.0f;
        float filterResonance = 1.0f;
        KRFilterType filterType = KRFilterType::lowPass;
        bool filterActive = false;
        bool infinityActive = false;
        juce::uint8 infinitySteps = 1;
        bool disintegrationActive = false;
        bool growActive = false;
        juce::uint8 disGrowStepsSize = 1;
        bool stereoSequencerActive = true;
        bool linkSequencersActive = false;
        KRMotion motion = KRMotion::forward;
        bool flowMode = false;
        KRRandomMode randomMode = KRRandomMode::random;
        bool bypassActive = false;
        KRSteps left{};
        KRSteps right{};
    };

    /** A copy of the settings, made under the mutex. [any thread] */
    Settings getSettings();

    /** The settings a state element holds, each held to its range; a missing one takes the value
        a state without it has always meant. Reads nothing of the engine and takes no lock. */
    static Settings readSettings(const juce::XmlElement& element);

    /** Changes the settings to those edit leaves in the copy it is given, all in one short hold
        of the mutex, as plain stores: the gate takes them all in the same block, and nothing is
        generated (the steps come with the settings). Listeners and the host hear of each change
        once the mutex is released, as if the setters had made it. Two switches that cannot be on
        together (disintegration and grow) leave grow on. A held momentary remix ends in the same
        hold (endMomentaryRemix): what is stored here stands past the release. [any thread; the
        audio thread (a learned undo or redo) only with the mutex held already, got by trying] */
    template <typename Edit> void changeSettings(Edit&& edit);

    /** Brings every setting to those given (changeSettings). */
    void applySettings(const Settings& settings);

    void saveStateToXml(juce::XmlElement* element);

    /** Reads the element (readSettings) before it takes any lock, then applies it. */
    void loadStateFromXml(juce::XmlElement* element);

    //==============================================================================
    // Pattern generation
    void generateRandomSequence();
    void setComplexity(double newComplexity, bool fromHost, bool applyComplexity);
    void setFlowMode(bool newFlowMode, bool fromHost);
    void updateFixedSteps();
    void updateSequenceForComplexityChanged();
    void shuffleUnlocked(KRSteps& steps, int count);

    /** INSTANT: a press saves the pattern (the first press of a hold only) and generates; the
        release puts the saved pattern back, unless a preset, quick preset, host state or undo
        step stored since has ended the hold. [any thread; the audio thread only with the mutex
        held already, got by trying] */
    void momentaryRemix(bool pressed);
    void reset();
    void resetLockSteps();

    //==============================================================================
    // Cycle actions
    void setInfinityActive(bool active, bool fromHost);
    void setInfinitySteps(juce::uint8 steps, bool fromHost);
    void setDisintegrationActive(bool active, bool fromHost);
    void setGrowActive(bool active, bool fromHost);
    void setDisGrowStepsSize(juce::uint8 steps, bool fromHost);
    KRStepList getActiveStepsIndex(const KRSteps& steps);
    void infinityAction();
    void disintegrationAction();
    void growAction();

    //==============================================================================
    // Density bursts
    void randomDensitySteps(bool notify);
    void densityReset(bool includeLocked, bool notify);
    void setDensityLimits(juce::Range<juce::uint8> limits, bool notify);
    void setDensityForSlider(bool isLeft, juce::uint8 step, int density);
    void setDensityCounter(int count, bool fromHost);

    //==============================================================================
    // Settings
    void setDryWet(double newDryWet, bool fromHost);
    void setShuffle(double newShuffle, bool fromHost);
    void setSmooth(double newSmooth, bool fromHost);
    void setNumOfSteps(juce::uint8 newNumOfSteps, bool fromHost, bool followRange, bool fromQuantization);
    void setQuantization(KRNoteLength newQuantization, bool fromHost);
    void setMotion(KRMotion newMotion, bool fromHost);
    void setStereoSequencerActive(bool active, bool fromHost);
    void setLinkSequencersActive(bool active, bool fromHost);
    void setLockStepsActive(bool active, bool fromHost);
    void setBypassActive(bool active, bool fromHost);
    void setDensityEnabled(bool enabled, bool fromHost);
    void setRandomMode(KRRandomMode mode, bool fromHost);
    void setSequenceRange(juce::Range<juce::uint8> range, bool fromQuantization);

    // Filter settings
    void setFilterFrequency(float frequency, bool fromHost);
    void setFilterResonance(float resonance, bool fromHost);
    void setFilterType(KRFilterType type, bool fromHost);
    void setFilterActive(bool active, bool fromHost);

    //==============================================================================
    // Step editing
    void setVolumeForSeqAndStep(bool isLeft, juce::uint8 step, double volume);
    void setLockForStep(bool isLeft, juce::uint8 step);
    void setStep(bool isLeft, juce::uint8 step, KRStep newStep, bool notify);
    void setMoveSequenceToRight();
    void setMoveSequenceToLeft();

    /** A copy of one sequence's steps, made under the mutex. [any thread] */
    KRSteps getSteps(bool isLeft);

    //==============================================================================
    // Host parameter factories, in host order; each returns a new parameter owned by the caller
    // and records it in the matching pointer below.
    KRExposedParameter* getDryWetParameter();
    KRExposedParameter* getShuffleParameter();
    KRExposedParameter* getSmoothParameter();
    KRExposedParameter* getComplexityParameter();
    KRExposedParameter* getNumOfStepsInSequencer();
    KRExposedParameter* getQuantizationParameter();
    KRExposedParameter* getMotionParameter();
    KRExposedParameter* getInfinityStepsParameter();
    KRExposedParameter* getInfinityActiveParameter();
    KRExposedParameter* getDisActiveParameter();
    KRExposedParameter* getGrowActiveParameter();
    KRExposedParameter* getDisGrowStepsParameter();
    KRExposedParameter* getStereoSequencerActiveParameter();
    KRExposedParameter* getLinkSequencersActiveParameter();
    KRExposedParameter* getLockStepsActiveParameter();
    KRExposedParameter* getBypassParameter();
    KRExposedParameter* getFilterFrequencyParameter();
    KRExposedParameter* getFilterResonanceParameter();
    KRExposedParameter* getFilterActiveParameter();
    KRExposedParameter* getFilterTypeParameter();
    KRExposedParameter* getDensityCountParameter();
    KRExposedParameter* getDensityEnabledParameter();
    KRExposedParameter* getFlowModeParameter();
    KRExposedParameter* getRandomTypeParameter();

    //==============================================================================
    // Written under the mutex; atomic so the editor may read it to show the hold.
    std::atomic<bool> instantHeld{false};
    juce::int32 rawStep = -1;
    // -1 until a block has played a step: an editor opened before any audio shows none playing.
    std::atomic<juce::int32> currentStep{-1};

    KRManager& manager;
    KRPlayhead* playhead;

    KRSteps stepsLeft{};
    KRSteps stepsRight{};

    std::atomic<juce::uint8> numOfSteps{16};
    std::atomic<juce::uint8> sequenceStart{0};
    std::atomic<juce::uint8> sequenceEnd{15};
    std::atomic<KRNoteLength> quantization{KRNoteLength::sixteenth};
    std::atomic<bool> isTriplet{false};
    double unscaledNumOfStepsFraction = -1.0;
    double unscaledSequenceStart = -1.0;
    double unscaledSequenceEnd = -1.0;

    std::atomic<juce::uint8> infinitySteps{1};
    std::atomic<bool> infinityActive{false};
    std::atomic<KRMotion> motion{KRMotion::forward};
    std::atomic<bool> lockStepsActive{false};
    std::atomic<bool> stereoSequencerActive{true};
    std::atomic<bool> linkSequencersActive{false};
    std::atomic<KRRandomMode> randomMode{KRRandomMode::random};
    std::atomic<bool> bypassActive{false};

    std::array<KRSteps, 2> savedSteps{};
    std::array<KRSteps, 2> savedFixedSteps{};
    std::array<KRSteps, 2> fixedSteps{};
    std::array<KRStepList, 2> muteOrder;
    std::array<KRStepList, 2> savedMuteOrder;
    bool momentarySaved = false;

    std::unique_ptr<KRFilter> filter;
    std::atomic<float> filterFrequency{20001.0f};
    std::atomic<float> filterResonance{1.0f};
    std::atomic<KRFilterType> filterType{KRFilterType::lowPass};
    std::atomic<bool> filterActive{false};

    krk::ListenerList<Listener> listeners;
    juce::CriticalSection mutex;

    std::atomic<juce::uint8> densityCounter{0};
    juce::Random randomGenerator{1};

    bool pingPongBackward = false;
    juce::int32 playedStep = 0;
    juce::int32 lastRawStep = -1;
    double gainLeft = 0.0;
    double gainRight = 0.0;
    std::atomic<double> smooth{0.5};
    std::atomic<double> shuffle{0.0};

    std::atomic<bool> disintegrationActive{false};
    std::atomic<bool> growActive{false};
    std::atomic<juce::uint8> disGrowStepsSize{1};
    std::atomic<juce::int32> infinityCycleCounter{0};
    std::atomic<juce::int32> disGrowCountdown{1};
    std::array<KRStepList, 2> activeSteps;

    juce::int32 numChannels = 1;
    std::atomic<double> dryWet{1.0};
    std::atomic<double> complexity{0.55};
    float previousDryWet = -1.0f;
    juce::AudioBuffer<float> wetBuffer;

    std::atomic<bool> densityEnabled{true};
    std::atomic<bool> flowMode{false};
    juce::Range<juce::uint8> densityLimits{1, 4};

    // Host parameters, owned by the processor; null until their factories run (never in the
    // standalone application).
    KRExposedParameter* dryWetParameter = nullptr;
    KRExposedParameter* shuffleParameter = nullptr;
    KRExposedParameter* smoothParameter = nullptr;
    KRExposedParameter* densityEnabledParameter = nullptr;
    KRExposedParameter* densityCountParameter = nullptr;
    KRExposedParameter* complexityParameter = nullptr;
    KRExposedParameter* numOfStepsParameter = nullptr;
    KRExposedParameter* quantizationParameter = nullptr;
    KRExposedParameter* motionParameter = nullptr;
    KRExposedParameter* infinityStepsParameter = nullptr;
    KRExposedParameter* infinityActiveParameter = nullptr;
    KRExposedParameter* stereoSequencerActiveParameter = nullptr;
    KRExposedParameter* linkSequencersActiveParameter = nullptr;
    KRExposedParameter* lockStepsActiveParameter = nullptr;
    KRExposedParameter* randomModeParameter = nullptr;
    KRExposedParameter* bypassParameter = nullptr;
    KRExposedParameter* filterFrequencyParameter = nullptr;
    KRExposedParameter* filterResonanceParameter = nullptr;
    KRExposedParameter* filterActiveParameter = nullptr;
    KRExposedParameter* filterTypeParameter = nullptr;
    KRExposedParameter* disintegrationActiveParameter = nullptr;
    KRExposedParameter* growActiveParameter = nullptr;
    KRExposedParameter* disGrowStepsParameter = nullptr;
    KRExposedParameter* flowModeParameter = nullptr;

private:
    /** Pushes a normalised value to a host parameter through the manager; does nothing in the
        standalone application or while the parameter does not exist. Callers test fromHost. */
    void pushToHost(KRExposedParameter* parameter, float normalisedValue);

    /** Tells the host that disintegration or grow went off because the other run was switched
        on, once the call that switched it on has returned (KRManager::setExposedParameterValueLater). */
    void pushOtherRunOffToHost(KRExposedParameter* parameter);

    /** The present settings; call with the mutex held. */
    Settings currentSettings() const;

    /** Stores the settings (made consistent first, which may change them) and works out what
        follows from them; call with the mutex held. */
    void storeSettings(const Settings& before, Settings& after);

    /** Tells listeners and the host of every setting that differs between the two. */
    void announceSettings(const Settings& before, const Settings& after);

    /** Ends a held momentary remix without putting its saved pattern back, so its release
        changes nothing; call with the mutex held. */
    void endMomentaryRemix();

    // Density draw helpers; called with mutex held.
    void resetDensities(bool includeLocked);
    void drawDensities(KRSteps& steps);

    // The remix's own engine: one per instance, so instances generating on different threads at
    // once never share a generator. Guarded by mutex like the steps.
    std::mt19937 remixEngine{std::random_device{}()};

    //==============================================================================
    // The gate's own state (KRSequencerGate.cpp); audio thread only.

    /** What the gate reads of the settings and the steps. The audio thread copies it under
        `mutex` at the start of a block and after a cycle end, but only when it gets the mutex
        without waiting; otherwise it keeps the previous copy. It starts as the constructed
        settings. */
    struct GateSettings
    {
        KRSteps left{};
        KRSteps right{};
        juce::uint8 start = 0;
        juce::uint8 end = 15;
        KRMotion motion = KRMotion::forward;
        double shuffle = 0.0;
        double smooth = 0.5;
        double dryWet = 1.0;
        bool densityEnabled = true;
        bool stereo = true;
        bool infinityActive = false;
        bool disintegrationActive = false;
        bool growActive = false;
        bool bypassActive = false;

        // Worked out from the above once per copy rather than once per block.
        int length = 16; // steps in the range
        double inverseLength = 1.0 / 16;
        double swingOffset = 0.0;         // how late odd steps start, in steps
        double glide = 0.1 - 0.099 * 0.5; // the gains' smoothing coefficient per sample
        bool anyCycleAction = false;
    };

    /** Copies the settings when they changed since the last copy and the mutex is free (or
        already held by this thread). */
    void refreshGateSettings();
    void copyGateSettings();

    /** Holds `mutex` while the shared data changes, and counts the change before letting go, so
        the gate knows its copy is out of date. Every change to what the gate reads goes through
        one. Outside a block, and unless it is part of a change already under way on the thread, it
        hands the engine every change still waiting from before once it holds the mutex
        (KROrderedChange), so that none of them lands on top of this one. */
    class ScopedChange
    {
    public:
        explicit ScopedChange(KRSequencer& s);
        ~ScopedChange() { sequencer.changeCount.fetch_add(1, std::memory_order_release); }

    private:
        KRSequencer& sequencer;
        const KROrderedChange change;

        JUCE_DECLARE_NON_COPYABLE(ScopedChange)
    };

    std::atomic<juce::uint32> changeCount{1};
    juce::uint32 copiedChangeCount = 0; // audio thread

    /** Runs the cycle actions under the mutex; when another thread holds it, leaves the cycle
        end pending and returns false. */
    bool runCycleEnd();

    /** Gates the first two channels of target (the wet copy, or the block itself when the
        output is all wet) sample by sample, and when any sample was gated hands the last
        sample's gains to the MIDI output. */
    void gateBlock(juce::AudioBuffer<float>& target, juce::MidiBuffer& midiMessages,
                   const KRPlayhead::Timing& timing);

    /** Mixes the gated signal into the block (which may be the gated signal itself) and
        filters the result. */
    void mixAndFilter(juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& gatedBuffer);

    struct GateClock;
    std::unique_ptr<GateClock> gateClock;

    GateSettings gateSettings;
    bool cycleEndPending = false;
    juce::int32 lastPassCell = -1; // the cycle step the last pass over a one-step range began in
    bool mixStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSequencer)
};

/** A host-parameter factory of the sequencer. */
using KRSequencerParameterFactory = KRExposedParameter* (KRSequencer::*)();

/** The 24 factories in host order: the position is the parameter's host index. */
extern const std::array<KRSequencerParameterFactory, 24> sequencerParameterTable;

//==============================================================================
template <typename Edit> void KRSequencer::changeSettings(Edit&& edit)
{
    const krk::DeferredNotifications deferred;
    Settings before, after;
    {
        const ScopedChange change(*this);
        before = currentSettings();
        after = before;
        edit(after);
        storeSettings(before, after);

        // In the same hold as the store: a release before it is overwritten by what is stored,
        // one after it finds nothing to put back; either way what was stored stands.
        endMomentaryRemix();
    }

    announceSettings(before, after);
}
