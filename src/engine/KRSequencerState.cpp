#include "engine/KRSequencer.h"

#include "core/KRManager.h"
#include "core/KRProcessor.h"

#include <cmath>

// A stored state is outside input: a file may be damaged or written by hand. Values that the
// engine indexes with or that drive the timing are brought into range here; a well-formed state
// passes through unchanged.
namespace
{
const juce::CriticalSection& callbackLockOf(const KRManager& manager)
{
    static juce::CriticalSection noProcessor;
    return manager.processor != nullptr ? manager.processor->getCallbackLock() : noProcessor;
}

int readInt(const juce::XmlElement& e, const char* name, int defaultValue, int minValue, int maxValue)
{
    return juce::jlimit(minValue, maxValue, e.getIntAttribute(name, defaultValue));
}

double readDouble(const juce::XmlElement& e, const juce::String& name, double defaultValue, double minValue,
                  double maxValue)
{
    const auto value = e.getDoubleAttribute(name, defaultValue);
    return std::isfinite(value) ? juce::jlimit(minValue, maxValue, value) : defaultValue;
}

void writeSteps(juce::XmlElement& e, const KRSteps& steps, const char* side, int firstIndex)
{
    const juce::String lockName = juce::String("steps") + side + "Lock";
    const juce::String volumeName = juce::String("steps") + side + "Volume";
    const juce::String densityName = juce::String("steps") + side + "Density";

    for (int i = 0; i < 64; ++i)
    {
        const auto n = juce::String(i + firstIndex);
        e.setAttribute(lockName + n, steps[(size_t)i].lock ? 1 : 0);
        e.setAttribute(volumeName + n, steps[(size_t)i].volume);
        e.setAttribute(densityName + n, (int)steps[(size_t)i].density);
    }
}

void readSteps(const juce::XmlElement& e, KRSteps& steps, const char* side, int firstIndex)
{
    const juce::String lockName = juce::String("steps") + side + "Lock";
    const juce::String volumeName = juce::String("steps") + side + "Volume";
    const juce::String densityName = juce::String("steps") + side + "Density";

    for (int i = 0; i < 64; ++i)
    {
        const auto n = juce::String(i + firstIndex);
        auto& step = steps[(size_t)i];
        step.lock = e.getBoolAttribute(lockName + n, false);
        step.volume = readDouble(e, volumeName + n, 0.5, 0.0, 1.0);
        step.density = (juce::uint8)readInt(e, (densityName + n).toRawUTF8(), 1, 1, 4);
    }
}
} // namespace

void KRSequencer::saveStateToXml(juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    const juce::ScopedLock sl(mutex);
    auto& e = *element;

    e.setAttribute("quantization", (int)quantization);
    e.setAttribute("numSteps", (int)numOfSteps);
    e.setAttribute("shuffle", shuffle);
    e.setAttribute("smooth", smooth);
    e.setAttribute("dryWet", dryWet);
    e.setAttribute("lockStep", lockStepsActive ? 1 : 0);
    e.setAttribute("densityCount", (int)densityCounter);
    e.setAttribute("densityEnabled", densityEnabled ? 1 : 0);
    e.setAttribute("filterFrequency", (double)filterFrequency);
    e.setAttribute("filterResonance", (double)filterResonance);
    e.setAttribute("filterType", (int)filterType);
    e.setAttribute("filterActive", filterActive ? 1 : 0);
    e.setAttribute("infinityActive", infinityActive ? 1 : 0);
    e.setAttribute("infinitySteps", (int)infinitySteps);
    e.setAttribute("disActive", disintegrationActive ? 1 : 0);
    e.setAttribute("growActive", growActive ? 1 : 0);
    e.setAttribute("disGrowSteps", (int)disGrowStepsSize);
    e.setAttribute("stereoSequencerActive", stereoSequencerActive ? 1 : 0);
    e.setAttribute("linkSequencerActive", linkSequencersActive ? 1 : 0);
    e.setAttribute("motionActive", (int)motion);
    e.setAttribute("flowMode", flowMode ? 1 : 0);
    e.setAttribute("complexity", complexity);
    e.setAttribute("randomMode", (int)randomMode);
    e.setAttribute("bypass", bypassActive ? 1 : 0);
    e.setAttribute("sequenceStart", (int)sequenceStart);
    e.setAttribute("sequenceEnd", (int)sequenceEnd);

    writeSteps(e, stepsLeft, "Left", 0);
    writeSteps(e, stepsRight, "Right", 64);
}

void KRSequencer::loadStateFromXml(juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // The callback lock before the mutex, in the order the audio thread takes them.
    const juce::ScopedLock cl(callbackLockOf(manager));
    const juce::ScopedLock sl(mutex);
    const auto& e = *element;

    // Step length first, then the length and the range: a straight/triplet switch rescales the
    // length and range, and the stored ones must win.
    setQuantization((KRNoteLength)readInt(e, "quantization", 7, 0, 11), false);
    setNumOfSteps((juce::uint8)readInt(e, "numSteps", 16, 2, 64), false, false, false);
    setShuffle(readDouble(e, "shuffle", 0.0, 0.0, 1.0), false);
    setSmooth(readDouble(e, "smooth", 0.5, 0.0, 1.0), false);
    setDryWet(readDouble(e, "dryWet", 1.0, 0.0, 1.0), false);
    setLockStepsActive(e.getBoolAttribute("lockStep", false), false);
    setDensityCounter(readInt(e, "densityCount", 0, 0, 100), false);
    setDensityEnabled(e.getBoolAttribute("densityEnabled", false), false);
    setFilterFrequency((float)readDouble(e, "filterFrequency", 1000.0, 20.0, 20001.0), false);
    setFilterResonance((float)readDouble(e, "filterResonance", 1.0, 1.0, 15.0), false);
    setFilterType((KRFilterType)readInt(e, "filterType", 0, 0, 2), false);
    setFilterActive(e.getBoolAttribute("filterActive", false), false);
    setInfinityActive(e.getBoolAttribute("infinityActive", false), false);
    setInfinitySteps((juce::uint8)readInt(e, "infinitySteps", 1, 1, 64), false);
    setDisintegrationActive(e.getBoolAttribute("disActive", false), false);
    setGrowActive(e.getBoolAttribute("growActive", false), false);
    setDisGrowStepsSize((juce::uint8)readInt(e, "disGrowSteps", 32, 1, 64), false);
    setStereoSequencerActive(e.getBoolAttribute("stereoSequencerActive", true), false);
    setLinkSequencersActive(e.getBoolAttribute("linkSequencerActive", false), false);
    setMotion((KRMotion)readInt(e, "motionActive", 0, 0, 2), false);
    setFlowMode(e.getBoolAttribute("flowMode", false), false);
    setComplexity(readDouble(e, "complexity", 0.55, 0.0, 1.0), false, true);
    setRandomMode((KRRandomMode)readInt(e, "randomMode", 0, 0, 1), false);
    setBypassActive(e.getBoolAttribute("bypass", false), false);

    const auto start = (juce::uint8)readInt(e, "sequenceStart", 0, 0, 63);
    const auto end = (juce::uint8)readInt(e, "sequenceEnd", 15, 0, 63);
    setSequenceRange(juce::Range<juce::uint8>(start, juce::jmax(start, end)), false);

    readSteps(e, stepsLeft, "Left", 0);
    readSteps(e, stepsRight, "Right", 64);

    // The loaded pattern becomes the one complexity shapes from now on; otherwise the first
    // complexity move would bring back the pattern that was there before the load.
    updateFixedSteps();

    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}
