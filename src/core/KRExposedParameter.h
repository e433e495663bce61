#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <limits>

class KRManager;

/** Everything a host parameter reports and does, filled in by whoever creates the parameter.

    The function objects are copied with the record; what they capture (usually a pointer to the
    sequencer) is shared, not duplicated. All four must be set.
*/
struct KRExposedParameterBinding
{
    juce::String name;
    int numSteps = 0;
    bool isDiscrete = false;
    float defaultValue = 0.0f; // normalised 0..1
    bool isMetaParameter = false;

    std::function<void(float)> setValue;                   // normalised value from the host
    std::function<float()> getValue;                       // current normalised value
    std::function<juce::String(float, int)> valueToText;   // value, maximum text length
    std::function<float(const juce::String&)> textToValue; // text to normalised value
};

/** A host parameter that keeps no value of its own.

    Every query is answered by the binding, so the host always sees the engine's setting and the
    normalised value passes through unchanged in both directions. The parameter has no ID: hosts
    know it by its index in the processor's list, so the registration order is part of the saved
    automation of every project.

    Hosts call it on threads of their own, a VST3 host even on its audio thread. The class takes
    no lock, and a value the host sets is kept, with the stamp of when it came, until it reaches
    the binding: at once when the parameter has no manager, otherwise when the manager decides
    (see KRManager::hostValueSet). Until then the host reads back the value it set. Of two values
    set at once on two threads, the one stamped later is kept.
*/
class KRExposedParameter : public juce::AudioProcessorParameter
{
public:
    explicit KRExposedParameter(const KRExposedParameterBinding& bindingToUse);
    ~KRExposedParameter() override;

    float getValue() const override;

    /** Keeps the value held to 0..1 for the binding, and hands it on at once or through the
        manager; a value that is not finite is ignored. [any thread] */
    void setValue(float newValue) override;

    /** Hands the value the host set last to the binding, unless it has been handed on already
        or came after the stamp upTo. Returns whether it did. The manager calls it only with its
        ChangeLocks held, so that no other thread hands on a newer value in between. [any thread] */
    bool applyPendingValue(juce::uint32 upTo);

    /** Whether a value the host set waits for the binding, and the stamp it came with. */
    bool getPendingStamp(juce::uint32& stamp) const noexcept;

    float getDefaultValue() const override;
    juce::String getName(int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isMetaParameter() const override;

    const KRExposedParameterBinding binding;

    /** When set, pushes to the host are not wrapped in a change gesture of their own, because
        the caller has one open already. */
    bool gestureOpen = false;

    /** Set by the processor that registers the parameter: host values then go through it. */
    KRManager* manager = nullptr;

    /** Set when the engine changed the setting off the message thread: the manager tells the
        host on the message thread. */
    std::atomic<bool> pushPending{false};

    /** Where a host value stands in setValue: stored, inside its publication; ended, after it and
        before the manager hands it on. */
    enum class Publication
    {
        stored,
        ended
    };

    /** For tests, which stop a host thread at these points: called at each, when set. Null in
        the program, where it costs a load. */
    static inline std::atomic<void (*)(KRExposedParameter&, Publication)> publicationPause{nullptr};

    /** Set, by whoever creates the parameter, for a setting the engine changes in answer to
        another one a host sets (Dis Enabled and Grow Enabled switch each other off). Its marked
        pushes wait while a host works with the instance from a thread of its own (see
        KRManager::setExposedParameterValueLater). */
    bool pushesWaitForIdleHost = false;

private:
    void pauseForTest(Publication point)
    {
        if (auto* pause = publicationPause.load(std::memory_order_relaxed))
            pause(*this, point);
    }

    /** The value the host set that has not reached the binding yet, and its stamp, in one word
        so that a thread that finds the value finds its stamp with it: the value's bits above the
        stamp; noValue for none. */
    static constexpr juce::uint64 noValue = ~juce::uint64(0);
    std::atomic<juce::uint64> pending{noValue};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRExposedParameter)
};
