#include "engine/KRSequencer.h"

#include "core/KRStoredNumber.h"
#include "engine/KRSequencerInternal.h"

using namespace krsequencer;

//==============================================================================
// State
//==============================================================================

// A stored state is outside input: a file may be damaged or written by hand. Values that the
// engine indexes with or that drive the timing are brought into range here; a well-formed state
// passes through unchanged.
namespace
{
int readInt(const juce::XmlElement& e, const char* name, int defaultValue, int minValue, int maxValue)
{
    // Not getIntAttribute: a number beyond int would wrap round to some value inside the range.
    return KRStoredNumber::readInt(e, name, defaultValue, minValue, maxValue);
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

    // Only the copy is made under the mutex: building the XML takes far longer, and meanwhile
    // the audio thread would keep a learned function or a cycle end waiting.
    struct Copy
    {
        int quantization, numSteps, densityCount, filterType, infinitySteps, disGrowSteps, motion, randomMode;
        int start, end;
        double shuffle, smooth, dryWet, complexity, filterFrequency, filterResonance;
        bool lockSteps, densityEnabled, filterActive, infinityActive, disActive, growActive, stereo, link,
            flow, bypass;
        KRSteps left, right;
    } c;
    {
        const juce::ScopedLock sl(mutex);
        c = {(int)quantization.load(),
             (int)numOfSteps.load(),
             (int)densityCounter.load(),
             (int)filterType.load(),
             (int)infinitySteps.load(),
             (int)disGrowStepsSize.load(),
             (int)motion.load(),
             (int)randomMode.load(),
             (int)sequenceStart.load(),
             (int)sequenceEnd.load(),
             shuffle,
             smooth,
             dryWet,
             complexity,
             (double)filterFrequency,
             (double)filterResonance,
             lockStepsActive,
             densityEnabled,
             filterActive,
             infinityActive,
             disintegrationActive,
             growActive,
             stereoSequencerActive,
             linkSequencersActive,
             flowMode,
             bypassActive,
             stepsLeft,
             stepsRight};
    }

    auto& e = *element;
    e.setAttribute("quantization", c.quantization);
    e.setAttribute("numSteps", c.numSteps);
    e.setAttribute("shuffle", c.shuffle);
    e.setAttribute("smooth", c.smooth);
    e.setAttribute("dryWet", c.dryWet);
    e.setAttribute("lockStep", c.lockSteps ? 1 : 0);
    e.setAttribute("densityCount", c.densityCount);
    e.setAttribute("densityEnabled", c.densityEnabled ? 1 : 0);
    e.setAttribute("filterFrequency", c.filterFrequency);
    e.setAttribute("filterResonance", c.filterResonance);
    e.setAttribute("filterType", c.filterType);
    e.setAttribute("filterActive", c.filterActive ? 1 : 0);
    e.setAttribute("infinityActive", c.infinityActive ? 1 : 0);
    e.setAttribute("infinitySteps", c.infinitySteps);
    e.setAttribute("disActive", c.disActive ? 1 : 0);
    e.setAttribute("growActive", c.growActive ? 1 : 0);
    e.setAttribute("disGrowSteps", c.disGrowSteps);
    e.setAttribute("stereoSequencerActive", c.stereo ? 1 : 0);
    e.setAttribute("linkSequencerActive", c.link ? 1 : 0);
    e.setAttribute("motionActive", c.motion);
    e.setAttribute("flowMode", c.flow ? 1 : 0);
    e.setAttribute("complexity", c.complexity);
    e.setAttribute("randomMode", c.randomMode);
    e.setAttribute("bypass", c.bypass ? 1 : 0);
    e.setAttribute("sequenceStart", c.start);
    e.setAttribute("sequenceEnd", c.end);

    writeSteps(e, c.left, "Left", 0);
    writeSteps(e, c.right, "Right", 64);
}

void KRSequencer::loadStateFromXml(juce::XmlElement* element)
{
    if (element == nullptr)
        return;

    // The callback lock before the mutex, in the order the audio thread takes them.
    const Deferred deferred;
    const juce::ScopedLock cl(callbackLockOf(manager));
    const ScopedChange change(*this);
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
