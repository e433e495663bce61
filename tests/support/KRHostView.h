#pragma once

#include <JuceHeader.h>

#include <map>
#include <mutex>

/** What a host believes the processor's parameters hold: the last value it set on each, or the
    last value the instance pushed to it, whichever came later. Like JUCE's VST3 wrapper, it hears
    nothing the instance pushes while its own call to set a value is still running on that thread:
    what the instance wants it to know has to come after the call.

    The host sets values on whatever thread calls set(); pushes arrive on the thread that makes
    them (the message thread, for the instance's own pushes). */
class KRHostView : juce::AudioProcessorListener
{
public:
    explicit KRHostView(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            values[parameter->getParameterIndex()] = parameter->getValue();

        processor.addListener(this);
    }

    ~KRHostView() override { processor.removeListener(this); }

    /** Sets a value as a host does, from the calling thread. */
    void set(int index, float value)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            values[index] = value;
        }

        const juce::ScopedValueSetter<bool> inCall(insideHostCall(), true);
        processor.getParameters()[index]->setValue(value);
    }

    /** The value the host believes parameter index holds. */
    float operator[](int index) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return values.at(index);
    }

    /** Whether the host takes a switch for on: what the instance's switches read as on. */
    bool isOn(int index) const { return (*this)[index] != 0.0f; }

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        if (insideHostCall())
            return;

        const std::lock_guard<std::mutex> lock(mutex);
        values[index] = value;
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    static bool& insideHostCall()
    {
        thread_local bool inside = false;
        return inside;
    }

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::map<int, float> values;
};
