#pragma once

#include <JuceHeader.h>

#include <utility>
#include <vector>

/** Records every value an instance pushes to the host, as (host index, normalised value), by
    listening to all the parameters the processor registered. */
struct KRHostPushLog : juce::AudioProcessorParameter::Listener
{
    explicit KRHostPushLog(juce::AudioProcessor& p) : processor(p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener(this);
    }

    ~KRHostPushLog() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener(this);
    }

    void parameterValueChanged(int index, float value) override { pushes.emplace_back(index, value); }
    void parameterGestureChanged(int, bool) override {}

    /** What a host does with a pushed value: sets it back on the parameter. */
    void echo(int index, float value) { processor.getParameters()[index]->setValue(value); }

    /** The pushes to one host parameter, in the order they came. */
    std::vector<std::pair<int, float>> pushesTo(int index) const
    {
        std::vector<std::pair<int, float>> result;
        for (const auto& push : pushes)
            if (push.first == index)
                result.push_back(push);
        return result;
    }

    juce::AudioProcessor& processor;
    std::vector<std::pair<int, float>> pushes;
};
