// The table of learnable functions: what each one is called, how it takes a value, where it is
// offered a message and what it does.

#include "engine/KRMidiMappingsManager.h"

#include "core/KRActionManager.h"
#include "core/KRManager.h"
#include "core/KRParametersIDs.h"
#include "core/KRPlayhead.h"
#include "engine/KRSequencer.h"

namespace
{
namespace ids = KRParametersIDs;
using Call = KRMidiMappingsManager::Call;
using Kind = KRMidiMappingsManager::Function::Kind;

/** A switch: a controller turns it on at 64 and above; a note-on flips it; a note-off leaves it
    alone. */
void toggle(const Call& c, bool current, void (KRSequencer::*set)(bool, bool))
{
    // A controller sets the switch outright: a value of 63 turns it off and 64 turns it on. A
    // message that is not a controller flips the present state when its value is above zero. At
    // zero it does nothing, so a note-off never undoes the flip its note-on made.
    if (c.isCC)
        (c.sequencer.*set)(c.value >= 64, false);
    else if (c.value > 0)
        (c.sequencer.*set)(!current, false);
}

/** A hold: like a switch, but a note-off turns it off, so a held note keeps it on. */
bool held(const Call& c, bool current)
{
    // Controllers use the same threshold of 64 as toggle, so the state follows the controller and
    // not the present setting.
    if (c.isCC)
        return c.value >= 64;

    // With a note, a press flips the present state and a release always gives false. Starting from
    // off, a press turns it on and the release turns it off again. Starting from on, a press turns
    // it off, and the release keeps it off.
    return c.value > 0 ? !current : false;
}

// A momentary reading: true while a controller stands at 64 or above, or while a note's value is
// above zero. The caller is handed the bare pressed state, with no flip.
bool isPressed(const Call& c)
{
    return c.isCC ? c.value >= 64 : c.value > 0;
}

/** "Random_Mode" high selects `high`; "Remix_Mode" is its mirror image. */
void chooseRandomMode(const Call& c, KRRandomMode high, KRRandomMode low)
{
    // A controller picks the mode outright: 64 and above gives high, below gives low. A note-on
    // picks high only when the mode is low at present; from any other mode it picks low. A
    // note-off is ignored. The two table entries pass high and low in opposite order, so one
    // message drives the shared mode in mirrored directions.
    if (c.isCC)
        c.sequencer.setRandomMode(c.value >= 64 ? high : low, false);
    else if (c.value > 0)
        c.sequencer.setRandomMode(c.sequencer.randomMode == low ? high : low, false);
}

/** A step count of 1..64. */
juce::uint8 stepsFor(const Call& c)
{
    // The int cast truncates. For a level from 0 to 1: 0 gives 1, 0.5 gives 32.5 and so 32, and 1
    // gives 64.
    return (juce::uint8)(int)(c.level() * 63.0 + 1.0);
}

/** A step of the sequence, first to last. */
juce::uint8 stepOf(const Call& c)
{
    // Truncation sets the top step apart: with 16 steps, 0.5 gives 7.5 and so 7, and only a level
    // of exactly 1 reaches step 15.
    return (juce::uint8)(int)(c.level() * (c.sequencer.numOfSteps - 1));
}

// Used by the transport-sync entry so that, in this case, a note-on forces sync on instead of
// flipping it.
bool isStandalone()
{
    // True when JUCE's application factory pointer has been set.
    return juce::JUCEApplicationBase::createInstance != nullptr;
}
} // namespace

// Preset files are read and written on the message thread, never in the audio callback: those
// functions post a Job.
const std::array<KRMidiMappingsManager::Function, KRMidiMappingsManager::numControllers>
    KRMidiMappingsManager::functions{{
        {ids::bypass, Kind::value, 39,
         [](const Call& c) { toggle(c, c.sequencer.bypassActive, &KRSequencer::setBypassActive); }},
        {ids::transportSync, Kind::value, 3,
         [](const Call& c)
         {
             // A controller sets sync outright with the usual threshold of 64. A note-on turns
             // sync on every time when isStandalone holds. Otherwise it flips the present state. A
             // note-off is ignored.
             if (c.isCC)
                 c.playhead.setSyncToHost(c.value >= 64, true);
             else if (c.value > 0)
                 c.playhead.setSyncToHost(isStandalone() || !c.playhead.syncToHost, true);
         }},
        {ids::transportPlay, Kind::value, 4,
         [](const Call& c) { c.playhead.setPlaying(held(c, c.playhead.isPlaying), true); }},
        {ids::transportTempo, Kind::continuous, 5,
         [](const Call& c) { c.playhead.setTempo(c.level() * 998.9 + 0.1, true); }},
        {ids::decrementPreset, Kind::trigger, 6, [](const Call& c) { c.mappings.postPresetStep(-1); }},
        {ids::incrementPreset, Kind::trigger, 7, [](const Call& c) { c.mappings.postPresetStep(1); }},
        {ids::resetSequencer, Kind::trigger, 40, [](const Call& c) { c.sequencer.reset(); }},
        {ids::save, Kind::value, 8,
         [](const Call& c)
         {
             // The manager is reached through the mappings object, not the sequencer or playhead
             // the other entries use.
             auto& manager = c.mappings.manager;
             // held gives this entry hold behaviour with notes: with the library closed, pressing
             // a note opens it and releasing the note closes it again. A controller opens it at 64
             // and above.
             manager.setShowLibrary(held(c, manager.showLibrary), true);
         }},
        {ids::undo, Kind::trigger, 0, [](const Call& c) { c.mappings.manager.actionManager.undo(); }},
        {ids::redo, Kind::trigger, 1, [](const Call& c) { c.mappings.manager.actionManager.redo(); }},
        {ids::stereoSequencers, Kind::value, 9,
         [](const Call& c)
         { toggle(c, c.sequencer.stereoSequencerActive, &KRSequencer::setStereoSequencerActive); }},
        {ids::linkStereoSequencers, Kind::value, 10,
         [](const Call& c)
         { toggle(c, c.sequencer.linkSequencersActive, &KRSequencer::setLinkSequencersActive); }},
        {ids::lockStepsActive, Kind::value, 12,
         [](const Call& c) { toggle(c, c.sequencer.lockStepsActive, &KRSequencer::setLockStepsActive); }},
        {ids::resetLockSteps, Kind::trigger, 13, [](const Call& c) { c.sequencer.resetLockSteps(); }},
        {ids::complexity, Kind::continuous, 2,
         [](const Call& c) { c.sequencer.setComplexity(c.level(), false, true); }},
        {ids::infinitySteps, Kind::continuous, 18,
         [](const Call& c) { c.sequencer.setInfinitySteps(stepsFor(c), false); }},
        {ids::globalRandom, Kind::trigger, 14, [](const Call& c) { c.sequencer.generateRandomSequence(); }},
        {ids::randomMode, Kind::value, 15,
         [](const Call& c) { chooseRandomMode(c, KRRandomMode::remix, KRRandomMode::random); }},
        {ids::remixMode, Kind::value, 16,
         [](const Call& c) { chooseRandomMode(c, KRRandomMode::random, KRRandomMode::remix); }},
        {ids::instant, Kind::value, 17, [](const Call& c) { c.sequencer.momentaryRemix(isPressed(c)); }},
        {ids::infinityActive, Kind::value, 19,
         [](const Call& c) { toggle(c, c.sequencer.infinityActive, &KRSequencer::setInfinityActive); }},
        {ids::flowMode, Kind::value, 11,
         [](const Call& c) { toggle(c, c.sequencer.flowMode, &KRSequencer::setFlowMode); }},
        {ids::sequenceLength, Kind::continuous, 20,
         [](const Call& c)
         { c.sequencer.setNumOfSteps((juce::uint8)(int)(c.level() * 62.0 + 2.0), false, false, false); }},
        {ids::sequenceQuantization, Kind::continuous, 21,
         [](const Call& c) { c.sequencer.setQuantization((KRNoteLength)(int)(c.level() * 11.0), false); }},
        {ids::motion, Kind::continuous, 22,
         [](const Call& c) { c.sequencer.setMotion((KRMotion)(int)(c.level() * 2.0), false); }},
        {ids::dryWet, Kind::continuous, 23, [](const Call& c) { c.sequencer.setDryWet(c.level(), false); }},
        {ids::clearAllQuickPresets, Kind::trigger, 28,
         [](const Call& c) { c.mappings.post({Job::clearAllQuickPresets}); }},
        {ids::frequencyFilter, Kind::continuous, 24,
         [](const Call& c) { c.sequencer.setFilterFrequency((float)(c.level() * 19981.0 + 20.0), false); }},
        {ids::resonance, Kind::continuous, 25,
         [](const Call& c) { c.sequencer.setFilterResonance((float)(c.level() * 14.0 + 1.0), false); }},
        {ids::filterActive, Kind::value, 27,
         [](const Call& c) { toggle(c, c.sequencer.filterActive, &KRSequencer::setFilterActive); }},
        {ids::filterType, Kind::continuous, 26,
         [](const Call& c) { c.sequencer.setFilterType((KRFilterType)(int)(2.0 - c.level() * 2.0), false); }},
        {ids::quickPreset1, Kind::slot, 41, [](const Call& c) { c.mappings.postQuickPreset(0); }},
        {ids::quickPreset2, Kind::slot, 42, [](const Call& c) { c.mappings.postQuickPreset(1); }},
        {ids::quickPreset3, Kind::slot, 43, [](const Call& c) { c.mappings.postQuickPreset(2); }},
        {ids::quickPreset4, Kind::slot, 44, [](const Call& c) { c.mappings.postQuickPreset(3); }},
        {ids::quickPreset5, Kind::slot, 45, [](const Call& c) { c.mappings.postQuickPreset(4); }},
        {ids::quickPreset6, Kind::slot, 46, [](const Call& c) { c.mappings.postQuickPreset(5); }},
        {ids::quickPreset7, Kind::slot, 47, [](const Call& c) { c.mappings.postQuickPreset(6); }},
        {ids::quickPreset8, Kind::slot, 48, [](const Call& c) { c.mappings.postQuickPreset(7); }},
        {ids::quickPreset9, Kind::slot, 49, [](const Call& c) { c.mappings.postQuickPreset(8); }},
        {ids::quickPreset10, Kind::slot, 50, [](const Call& c) { c.mappings.postQuickPreset(9); }},
        {ids::quickPreset11, Kind::slot, 51, [](const Call& c) { c.mappings.postQuickPreset(10); }},
        {ids::quickPreset12, Kind::slot, 52, [](const Call& c) { c.mappings.postQuickPreset(11); }},
        {ids::quickPreset13, Kind::slot, 53, [](const Call& c) { c.mappings.postQuickPreset(12); }},
        {ids::quickPreset14, Kind::slot, 54, [](const Call& c) { c.mappings.postQuickPreset(13); }},
        {ids::quickPreset15, Kind::slot, 55, [](const Call& c) { c.mappings.postQuickPreset(14); }},
        {ids::quickPreset16, Kind::slot, 56, [](const Call& c) { c.mappings.postQuickPreset(15); }},
        {ids::shuffle, Kind::continuous, 30, [](const Call& c) { c.sequencer.setShuffle(c.level(), false); }},
        {ids::smoother, Kind::continuous, 29, [](const Call& c) { c.sequencer.setSmooth(c.level(), false); }},
        {ids::densityEnabled, Kind::value, 31,
         [](const Call& c) { toggle(c, c.sequencer.densityEnabled, &KRSequencer::setDensityEnabled); }},
        {ids::densityCount, Kind::continuous, 32,
         [](const Call& c) { c.sequencer.setDensityCounter((int)(c.level() * 100.0), false); }},
        {ids::disEnabled, Kind::value, 33,
         [](const Call& c)
         { toggle(c, c.sequencer.disintegrationActive, &KRSequencer::setDisintegrationActive); }},
        {ids::growEnabled, Kind::value, 34,
         [](const Call& c) { toggle(c, c.sequencer.growActive, &KRSequencer::setGrowActive); }},
        {ids::disGrowSteps, Kind::continuous, 35,
         [](const Call& c) { c.sequencer.setDisGrowStepsSize(stepsFor(c), false); }},
        {ids::randomDensity, Kind::trigger, 36, [](const Call& c) { c.sequencer.randomDensitySteps(true); }},
        {ids::sequenceStart, Kind::continuous, 37,
         [](const Call& c)
         {
             // The end is dragged along so that the range never turns round.
             const auto start = stepOf(c);
             // With the end at step 5, a start of 9 sends the range {9, 9}. A start of 3 leaves
             // the end at 5 and sends {3, 5}.
             c.sequencer.setSequenceRange({start, juce::jmax(start, c.sequencer.sequenceEnd.load())}, false);
         }},
        {ids::sequenceEnd, Kind::continuous, 38,
         [](const Call& c)
         {
             // The end uses the same mapping from level to step as the start, so both knobs cover
             // the same step positions.
             const auto end = stepOf(c);
             // The mirror of the start entry: the start is pulled down to the new end when needed.
             // With the start at 9, an end of 4 sends {4, 4}.
             c.sequencer.setSequenceRange({juce::jmin(c.sequencer.sequenceStart.load(), end), end}, false);
         }},
    }};
