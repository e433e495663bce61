#pragma once

#include <JuceHeader.h>

#include <utility>
#include <vector>

/** Records every value an instance pushes to the host, as (host index, normalised value), by
    listening to the processor as a host's wrapper does. */
struct KRHostPushLog : juce::AudioProcessorListener
{
    explicit KRHostPushLog(juce::AudioProcessor& p) : processor(p) { processor.addListener(this); }

    ~KRHostPushLog() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        pushes.emplace_back(index, value);
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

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
