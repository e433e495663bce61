/*
 * Saves the sequencer's settings as XML attributes, reads them back, and moves a whole set of
 * settings into the engine. Saving takes a Settings copy under the mutex through getSettings and
 * then writes each field, plus all 64 step slots of each side. Loading runs readSettings outside
 * any lock, which gives each missing or out-of-range number its default or nearest bound, and then
 * hands the result to applySettings. storeSettings fits a Settings value into the engine fields
 * and restarts the counters its changes affect. announceSettings compares two snapshots and, for
 * each field that differs, notifies listeners and pushes the host parameter.
 */
#include "engine/KRSequencer.h"

#include "core/KRExposedParameter.h"
#include "core/KRStoredNumber.h"
#include "engine/KRFilter.h"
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
// The name is a raw C string, so a caller that builds it as a juce::String passes toRawUTF8(), as
// readSteps does for density.
int readInt(const juce::XmlElement& e, const char* name, int defaultValue, int minValue, int maxValue)
{
    // Not getIntAttribute: a number beyond int would wrap round to some value inside the range.
    return KRStoredNumber::readInt(e, name, defaultValue, minValue, maxValue);
}

double readDouble(const juce::XmlElement& e, const juce::String& name, double defaultValue, double minValue,
                  double maxValue)
{
    // Not getDoubleAttribute: JUCE's reader reads some of the texts the program writes a little off.
    return KRStoredNumber::readDouble(e, name, defaultValue, minValue, maxValue);
}

void writeDouble(juce::XmlElement& e, const juce::Identifier& name, double value)
{
    // Not setAttribute's double: its 16 digits do not always read back as the value written.
    e.setAttribute(name, KRStoredNumber::doubleText(value));
}

// Always writes 64 slots whatever numOfSteps is, so steps beyond the current length survive a save
// and come back when the sequence is lengthened. firstIndex keeps the two sides' attribute numbers
// apart: side "Right" with firstIndex 64 writes step 0 as "stepsRightLock64", "stepsRightVolume64"
// and "stepsRightDensity64".
void writeSteps(juce::XmlElement& e, const KRSteps& steps, const char* side, int firstIndex)
{
    const juce::String lockName = juce::String("steps") + side + "Lock";
    const juce::String volumeName = juce::String("steps") + side + "Volume";
    const juce::String densityName = juce::String("steps") + side + "Density";

    // The fixed count of 64 means steps must hold at least 64 entries.
    for (int i = 0; i < 64; ++i)
    {
        const auto n = juce::String(i + firstIndex);
        e.setAttribute(lockName + n, steps[(size_t)i].lock ? 1 : 0);
        writeDouble(e, volumeName + n, steps[(size_t)i].volume);
        e.setAttribute(densityName + n, (int)steps[(size_t)i].density);
    }
}

// Must be called with the same side and firstIndex that writeSteps used. A missing attribute gives
// an unlocked step at volume 0.5 and density 1; volume is kept in 0..1 and density in 1..4.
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
        // The range 1..4 makes the cast to uint8 lossless.
        step.density = (juce::uint8)readInt(e, (densityName + n).toRawUTF8(), 1, 1, 4);
    }
}
} // namespace

//==============================================================================
KRSequencer::Settings KRSequencer::currentSettings() const
{
    // Reads the fields without locking; callers hold mutex, as getSettings does.
    Settings s;
    s.quantization = quantization;
    s.numOfSteps = numOfSteps;
    s.sequenceStart = sequenceStart;
    s.sequenceEnd = sequenceEnd;
    s.shuffle = shuffle;
    s.smooth = smooth;
    s.dryWet = dryWet;
    s.complexity = complexity;
    s.lockStepsActive = lockStepsActive;
    s.densityCounter = densityCounter;
    s.densityEnabled = densityEnabled;
    s.filterFrequency = filterFrequency;
    s.filterResonance = filterResonance;
    s.filterType = filterType;
    s.filterActive = filterActive;
    s.infinityActive = infinityActive;
    s.infinitySteps = infinitySteps;
    s.disintegrationActive = disintegrationActive;
    s.growActive = growActive;
    s.disGrowStepsSize = disGrowStepsSize;
    s.stereoSequencerActive = stereoSequencerActive;
    s.linkSequencersActive = linkSequencersActive;
    s.motion = motion;
    s.flowMode = flowMode;
    s.randomMode = randomMode;
    s.bypassActive = bypassActive;
    s.left = stepsLeft;
    s.right = stepsRight;
    return s;
}

KRSequencer::Settings KRSequencer::getSettings()
{
    // The lock covers only the copy, so the caller works on a snapshot that later engine changes
    // do not touch.
    const juce::ScopedLock sl(mutex);
    return currentSettings();
}

KRSequencer::Settings KRSequencer::readSettings(const juce::XmlElement& e)
{
    // Each number is read with its default and allowed range, but the fields are not yet fitted to
    // one another; storeSettings does that.
    Settings s;
    s.quantization = (KRNoteLength)readInt(e, "quantization", 7, 0, 11);
    // Allows 2..64 here, while storeSettings accepts 1..64 from other callers.
    s.numOfSteps = (juce::uint8)readInt(e, "numSteps", 16, 2, 64);
    s.shuffle = readDouble(e, "shuffle", 0.0, 0.0, 1.0);
    s.smooth = readDouble(e, "smooth", 0.5, 0.0, 1.0);
    s.dryWet = readDouble(e, "dryWet", 1.0, 0.0, 1.0);
    s.lockStepsActive = e.getBoolAttribute("lockStep", false);
    s.densityCounter = (juce::uint8)readInt(e, "densityCount", 0, 0, 100);
    s.densityEnabled = e.getBoolAttribute("densityEnabled", false);
    s.filterFrequency = (float)readDouble(e, "filterFrequency", 1000.0, 20.0, 20001.0);
    s.filterResonance = (float)readDouble(e, "filterResonance", 1.0, 1.0, 15.0);
    s.filterType = (KRFilterType)readInt(e, "filterType", 0, 0, 2);
    s.filterActive = e.getBoolAttribute("filterActive", false);
    s.infinityActive = e.getBoolAttribute("infinityActive", false);
    s.infinitySteps = (juce::uint8)readInt(e, "infinitySteps", 1, 1, 64);
    s.disintegrationActive = e.getBoolAttribute("disActive", false);
    s.growActive = e.getBoolAttribute("growActive", false);
    s.disGrowStepsSize = (juce::uint8)readInt(e, "disGrowSteps", 32, 1, 64);
    s.stereoSequencerActive = e.getBoolAttribute("stereoSequencerActive", true);
    s.linkSequencersActive = e.getBoolAttribute("linkSequencerActive", false);
    // The attribute names here must match the ones saveStateToXml writes, including the
    // older-looking "motionActive", "disActive" and "linkSequencerActive".
    s.motion = (KRMotion)readInt(e, "motionActive", 0, 0, 2);
    s.flowMode = e.getBoolAttribute("flowMode", false);
    s.complexity = readDouble(e, "complexity", 0.55, 0.0, 1.0);
    s.randomMode = (KRRandomMode)readInt(e, "randomMode", 0, 0, 1);
    s.bypassActive = e.getBoolAttribute("bypass", false);

    // Start is read against 63 alone, not against numSteps; storeSettings later pulls it inside
    // the sequence.
    const auto start = (juce::uint8)readInt(e, "sequenceStart", 0, 0, 63);
    s.sequenceStart = start;
    // End is raised to at least start: a stored start 10 with end 4 loads as 10..10.
    s.sequenceEnd = juce::jmax(start, (juce::uint8)readInt(e, "sequenceEnd", 15, 0, 63));

    // The right side uses firstIndex 64, as writeSteps does, so the two sides never read each
    // other's attributes.
    readSteps(e, s.left, "Left", 0);
    readSteps(e, s.right, "Right", 64);
    return s;
}

// after is corrected in place before it is stored, so the caller's copy ends up holding exactly
// what the engine holds.
void KRSequencer::storeSettings(const Settings& before, Settings& after)
{
    // Made consistent as the setters would make them: the range inside the sequence, and one
    // cycle action at a time.
    after.numOfSteps = (juce::uint8)juce::jlimit(1, 64, (int)after.numOfSteps);
    // Example: 16 steps, start 20, end 30 gives last 15, so start 15 and end 15; with start 5 and
    // end 3, end rises to 5.
    const int last = after.numOfSteps - 1;
    after.sequenceStart = (juce::uint8)juce::jmin((int)after.sequenceStart, last);
    after.sequenceEnd = (juce::uint8)juce::jlimit((int)after.sequenceStart, last, (int)after.sequenceEnd);

    // When both cycle actions are on, grow is kept and disintegration dropped.
    if (after.disintegrationActive && after.growActive)
        after.disintegrationActive = false;

    const auto& a = after;

    // Set to -1.0 whenever quantization or step count changed, before the new values land.
    if (a.quantization != before.quantization || a.numOfSteps != before.numOfSteps)
        unscaledNumOfStepsFraction = -1.0;

    if (a.quantization != before.quantization || a.sequenceStart != before.sequenceStart ||
        a.sequenceEnd != before.sequenceEnd)
    {
        unscaledSequenceStart = -1.0;
        unscaledSequenceEnd = -1.0;
    }

    quantization = a.quantization;
    // isTriplet and the playhead's quantization are both derived from the new value, so they are
    // set together with it.
    isTriplet = isTripletLength(a.quantization);
    playhead->setQuantization(a.quantization);
    numOfSteps = a.numOfSteps;
    sequenceStart = a.sequenceStart;
    sequenceEnd = a.sequenceEnd;
    shuffle = a.shuffle;
    smooth = a.smooth;
    dryWet = a.dryWet;
    complexity = a.complexity;
    lockStepsActive = a.lockStepsActive;
    densityCounter = a.densityCounter;
    densityEnabled = a.densityEnabled;
    stereoSequencerActive = a.stereoSequencerActive;
    linkSequencersActive = a.linkSequencersActive;
    motion = a.motion;
    flowMode = a.flowMode;
    randomMode = a.randomMode;
    bypassActive = a.bypassActive;

    // The filter is called only for values that differ from before; the fields are updated
    // afterwards so that announceSettings reads the new values.
    if (a.filterFrequency != before.filterFrequency)
        filter->setFrequency(a.filterFrequency);
    if (a.filterResonance != before.filterResonance)
        filter->setResonance(a.filterResonance);
    if (a.filterType != before.filterType)
        filter->setType(a.filterType);
    if (a.filterActive != before.filterActive)
        filter->setActive(a.filterActive);

    filterFrequency = a.filterFrequency;
    filterResonance = a.filterResonance;
    filterType = a.filterType;
    filterActive = a.filterActive;

    // A switched or re-timed infinity starts counting again; so does a disintegration or grow run.
    if (a.infinityActive != before.infinityActive || a.infinitySteps != before.infinitySteps)
        infinityCycleCounter = 0;

    infinityActive = a.infinityActive;
    infinitySteps = a.infinitySteps;

    // A run starts only on an off-to-on change, so a run left on keeps its countdown unless the
    // step size changes. jmax keeps the countdown at 1 or more, even for a size of 0.
    const bool runStarts =
        (a.disintegrationActive && !before.disintegrationActive) || (a.growActive && !before.growActive);

    if (runStarts || a.disGrowStepsSize != before.disGrowStepsSize)
        disGrowCountdown = juce::jmax(1, (int)a.disGrowStepsSize);

    disintegrationActive = a.disintegrationActive;
    growActive = a.growActive;
    disGrowStepsSize = a.disGrowStepsSize;

    // The steps must be stored before updateFixedSteps, which copies them into fixedSteps and
    // sizes the mute orders to the numOfSteps set above.
    stepsLeft = a.left;
    stepsRight = a.right;

    // The pattern just brought in is the one complexity shapes from now on, and a running grow
    // raises the steps that sound in it.
    updateFixedSteps();

    // The active step lists are rebuilt from the steps just stored, so a run continues on the
    // loaded pattern.
    if (a.disintegrationActive || a.growActive)
    {
        activeSteps[0] = getActiveStepsIndex(stepsLeft);
        activeSteps[1] = getActiveStepsIndex(stepsRight);
    }
}

// Notifications report the engine fields, which storeSettings set from after, so listeners and
// host both see the corrected values.
void KRSequencer::announceSettings(const Settings& before, const Settings& after)
{
    const auto& a = after;
    const auto& b = before;

    // Each change is pushed as the engine now holds it, read through the parameter's own
    // conversion.
    auto push = [this](KRExposedParameter* parameter)
    {
        // A parameter that is null is skipped, so settings without a host parameter still reach
        // the listeners.
        if (parameter != nullptr)
            pushToHost(parameter, parameter->binding.getValue());
    };

    if (a.quantization != b.quantization)
    {
        listeners.call([this](Listener& l) { l.quantizationChanged(quantization, isTriplet); });
        push(quantizationParameter);
    }

    if (a.numOfSteps != b.numOfSteps)
    {
        listeners.call([this](Listener& l) { l.numOfStepsChanged(numOfSteps); });
        push(numOfStepsParameter);
    }

    if (a.sequenceStart != b.sequenceStart || a.sequenceEnd != b.sequenceEnd)
    {
        // The sequence range has no host parameter: only the playhead and listeners learn of it.
        playhead->setRange(juce::Range<double>(a.sequenceStart, a.sequenceEnd), true);
        listeners.call([this](Listener& l)
                       { l.sequenceRangeChanged(juce::Range<juce::uint8>(sequenceStart, sequenceEnd)); });
    }

    if (a.shuffle != b.shuffle)
    {
        listeners.call([this](Listener& l) { l.shuffleChanged(shuffle); });
        push(shuffleParameter);
    }

    if (a.smooth != b.smooth)
    {
        listeners.call([this](Listener& l) { l.smoothChanged(smooth); });
        push(smoothParameter);
    }

    if (a.dryWet != b.dryWet)
    {
        listeners.call([this](Listener& l) { l.dryWetChanged(dryWet); });
        push(dryWetParameter);
    }

    if (a.lockStepsActive != b.lockStepsActive)
    {
        listeners.call([this](Listener& l) { l.lockStepsActiveChanged(lockStepsActive); });
        push(lockStepsActiveParameter);
    }

    if (a.densityCounter != b.densityCounter)
    {
        listeners.call([this](Listener& l) { l.densityCounterChanged(densityCounter); });
        push(densityCountParameter);
    }

    if (a.densityEnabled != b.densityEnabled)
    {
        listeners.call([this](Listener& l) { l.densityEnabledChanged(densityEnabled); });
        push(densityEnabledParameter);
    }

    if (a.filterFrequency != b.filterFrequency)
    {
        listeners.call([this](Listener& l) { l.filterFrequencyChanged(filterFrequency); });
        push(filterFrequencyParameter);
    }

    if (a.filterResonance != b.filterResonance)
    {
        listeners.call([this](Listener& l) { l.filterResonanceChanged(filterResonance); });
        push(filterResonanceParameter);
    }

    if (a.filterType != b.filterType)
    {
        listeners.call([this](Listener& l) { l.filterTypeChanged(filterType); });
        push(filterTypeParameter);
    }

    if (a.filterActive != b.filterActive)
    {
        listeners.call([this](Listener& l) { l.filterActiveChanged(filterActive); });
        push(filterActiveParameter);
    }

    if (a.infinityActive != b.infinityActive)
    {
        listeners.call([this](Listener& l) { l.infinityActiveChanged(infinityActive); });
        push(infinityActiveParameter);
    }

    if (a.infinitySteps != b.infinitySteps)
    {
        listeners.call([this](Listener& l) { l.infinityStepsChanged(infinitySteps); });
        push(infinityStepsParameter);
    }

    if (a.disintegrationActive != b.disintegrationActive)
    {
        listeners.call([this](Listener& l) { l.disintegrationActiveChanged(disintegrationActive); });
        push(disintegrationActiveParameter);
    }

    if (a.growActive != b.growActive)
    {
        listeners.call([this](Listener& l) { l.growActiveChanged(growActive); });
        push(growActiveParameter);
    }

    if (a.disGrowStepsSize != b.disGrowStepsSize)
    {
        listeners.call([this](Listener& l) { l.disGrowStepsSizeChanged(disGrowStepsSize); });
        push(disGrowStepsParameter);
    }

    if (a.stereoSequencerActive != b.stereoSequencerActive)
    {
        listeners.call([this](Listener& l) { l.stereoSequencerActiveChanged(stereoSequencerActive); });
        push(stereoSequencerActiveParameter);
    }

    if (a.linkSequencersActive != b.linkSequencersActive)
    {
        listeners.call([this](Listener& l) { l.linkSequencersActiveChanged(linkSequencersActive); });
        push(linkSequencersActiveParameter);
    }

    if (a.motion != b.motion)
    {
        listeners.call([this](Listener& l) { l.motionChanged(motion); });
        push(motionParameter);
    }

    if (a.flowMode != b.flowMode)
    {
        listeners.call([this](Listener& l) { l.flowModeChanged(flowMode); });
        push(flowModeParameter);
    }

    if (a.complexity != b.complexity)
    {
        listeners.call([this](Listener& l) { l.complexityChanged(complexity); });
        push(complexityParameter);
    }

    if (a.randomMode != b.randomMode)
    {
        listeners.call([this](Listener& l) { l.randomModeChanged(randomMode); });
        push(randomModeParameter);
    }

    if (a.bypassActive != b.bypassActive)
    {
        listeners.call([this](Listener& l) { l.bypassChanged(bypassActive); });
        push(bypassParameter);
    }

    // Fires even when nothing differed, so a view always redraws the steps after a settings
    // change.
    listeners.call([](Listener& l) { l.sequencesWereUpdated(); });
}

void KRSequencer::applySettings(const Settings& settings)
{
    // The lambda overwrites every field of the settings changeSettings hands it, so no value from
    // the earlier state is kept.
    changeSettings([&settings](Settings& s) { s = settings; });
}

//==============================================================================
void KRSequencer::saveStateToXml(juce::XmlElement* element)
{
    // A null element writes nothing.
    if (element == nullptr)
        return;

    // Only the copy is made under the mutex: building the XML takes far longer, and meanwhile
    // the audio thread would keep a learned function or a cycle end waiting.
    const auto c = getSettings();

    auto& e = *element;
    // Booleans are written as 1 or 0, which getBoolAttribute reads back as false or true; enums
    // are written as their integer values, which readSettings bounds again.
    e.setAttribute("quantization", (int)c.quantization);
    e.setAttribute("numSteps", (int)c.numOfSteps);
    writeDouble(e, "shuffle", c.shuffle);
    writeDouble(e, "smooth", c.smooth);
    writeDouble(e, "dryWet", c.dryWet);
    e.setAttribute("lockStep", c.lockStepsActive ? 1 : 0);
    e.setAttribute("densityCount", (int)c.densityCounter);
    e.setAttribute("densityEnabled", c.densityEnabled ? 1 : 0);
    // Floats go through floatText for the same reason writeDouble avoids setAttribute's double.
    e.setAttribute("filterFrequency", KRStoredNumber::floatText(c.filterFrequency));
    e.setAttribute("filterResonance", KRStoredNumber::floatText(c.filterResonance));
    e.setAttribute("filterType", (int)c.filterType);
    e.setAttribute("filterActive", c.filterActive ? 1 : 0);
    e.setAttribute("infinityActive", c.infinityActive ? 1 : 0);
    e.setAttribute("infinitySteps", (int)c.infinitySteps);
    e.setAttribute("disActive", c.disintegrationActive ? 1 : 0);
    e.setAttribute("growActive", c.growActive ? 1 : 0);
    e.setAttribute("disGrowSteps", (int)c.disGrowStepsSize);
    e.setAttribute("stereoSequencerActive", c.stereoSequencerActive ? 1 : 0);
    e.setAttribute("linkSequencerActive", c.linkSequencersActive ? 1 : 0);
    e.setAttribute("motionActive", (int)c.motion);
    e.setAttribute("flowMode", c.flowMode ? 1 : 0);
    writeDouble(e, "complexity", c.complexity);
    e.setAttribute("randomMode", (int)c.randomMode);
    e.setAttribute("bypass", c.bypassActive ? 1 : 0);
    e.setAttribute("sequenceStart", (int)c.sequenceStart);
    e.setAttribute("sequenceEnd", (int)c.sequenceEnd);

    // Every save holds 128 step triples, left numbered 0..63 and right 64..127.
    writeSteps(e, c.left, "Left", 0);
    writeSteps(e, c.right, "Right", 64);
}

void KRSequencer::loadStateFromXml(juce::XmlElement* element)
{
    // A null element leaves the engine unchanged.
    if (element == nullptr)
        return;

    // Reading the attributes takes far longer than storing them: it happens before any lock.
    applySettings(readSettings(*element));
}
