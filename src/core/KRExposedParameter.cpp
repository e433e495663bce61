#include "core/KRExposedParameter.h"

KRExposedParameter::KRExposedParameter(const KRExposedParameterBinding& bindingToUse)
    : juce::AudioProcessorParameter(2), binding(bindingToUse)
{
}

KRExposedParameter::~KRExposedParameter() = default;

float KRExposedParameter::getValue() const
{
    return binding.getValue();
}

void KRExposedParameter::setValue(float newValue)
{
    binding.setValue(newValue);
}

float KRExposedParameter::getDefaultValue() const
{
    return binding.defaultValue;
}

juce::String KRExposedParameter::getName(int) const
{
    // Always the whole name: hosts that ask for a short one still get words they can read.
    return binding.name;
}

juce::String KRExposedParameter::getLabel() const
{
    return {};
}

int KRExposedParameter::getNumSteps() const
{
    return binding.numSteps;
}

bool KRExposedParameter::isDiscrete() const
{
    return binding.isDiscrete;
}

juce::String KRExposedParameter::getText(float normalisedValue, int maximumStringLength) const
{
    return binding.valueToText(normalisedValue, maximumStringLength);
}

float KRExposedParameter::getValueForText(const juce::String& text) const
{
    return binding.textToValue(text);
}

bool KRExposedParameter::isMetaParameter() const
{
    return binding.isMetaParameter;
}
