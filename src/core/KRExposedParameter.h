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
    (see KRManager::hostValueSet). Until then the host reads back the value it set.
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

    /** Hands the value the host set last to the binding, unless it has been handed on already.
        Returns whether there was one. The manager calls it only with its ChangeLocks held, so
        that no other thread hands on a newer value in between. [any thread] */
    bool applyPendingValue();

    /** Whether a value the host set waits for the binding, and the stamp it came with. */
    bool hasPendingValue() const noexcept;
    juce::uint32 getPendingStamp() const noexcept { return pendingStamp.load(std::memory_order_acquire); }

    /** Forgets a waiting value that came before stamp. [any thread] */
    void discardPendingValueBefore(juce::uint32 stamp) noexcept;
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

private:
    /** The value the host set that has not reached the binding yet; NaN for none. */
    static constexpr float noValue = std::numeric_limits<float>::quiet_NaN();
    std::atomic<float> pendingValue{noValue};
    std::atomic<juce::uint32> pendingStamp{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRExposedParameter)
};
