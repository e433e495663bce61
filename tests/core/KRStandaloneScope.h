#pragma once

#include <JuceHeader.h>

/** Makes the program count as the standalone application while it lives, the way the standalone
    program does: by registering an application factory. No application is ever created. */
class KRStandaloneScope
{
public:
    KRStandaloneScope() : previous(juce::JUCEApplicationBase::createInstance)
    {
        juce::JUCEApplicationBase::createInstance = &neverCreate;
    }

    ~KRStandaloneScope() { juce::JUCEApplicationBase::createInstance = previous; }

private:
    static juce::JUCEApplicationBase* neverCreate() { return nullptr; }

    juce::JUCEApplicationBase::CreateInstanceFunction previous;

    JUCE_DECLARE_NON_COPYABLE(KRStandaloneScope)
};
