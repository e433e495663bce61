/*
 * Maps each control's identifier to its help text and looks up one text at a time. The table is a
 * const map, filled once during static initialisation from the KRParametersIDs strings and never
 * changed afterwards, so forID only reads it. If two identifiers ever held the same string, the
 * map's construction would keep the first entry's text and drop the later one.
 */
#include "core/KRToolTips.h"

#include "core/KRParametersIDs.h"

namespace KRToolTips
{
// Defined after KRParametersIDs in this unit, so the identifier keys are built before the map.
const std::unordered_map<juce::String, juce::String> toolTipsForIDs{
    {KRParametersIDs::transportSync, "When enabled, the device syncs with the DAW's tempo."},
    {KRParametersIDs::transportPlay, "Start or stop the sequence."},
    {KRParametersIDs::transportTempo,
     "Displays the DAW's tempo if sync is on; can be set manually if sync is off."},
    {KRParametersIDs::decrementPreset, "Load the previous preset from the list."},
    {KRParametersIDs::incrementPreset, "Load the next preset from the list."},
    {KRParametersIDs::undo, "Undo the last action."},
    {KRParametersIDs::redo, "Redo the previously undone action."},
    {KRParametersIDs::frequencyFilter, "Adjust the filter frequency."},
    {KRParametersIDs::resonance, "Adjust the filter resonance."},
    {KRParametersIDs::filterActive, "Filter on-off"},
    {KRParametersIDs::filterType, "Select the filter type between High-pass, Band-pass, and Low-pass."},
    {KRParametersIDs::stereoSequencers,
     "In 'mono' mode, one sequencer processes both L and R channels. In 'Stereo' mode, L and R have "
     "independent sequencers, achieving different variations per channel."},
    {KRParametersIDs::linkStereoSequencers,
     "In Stereo mode you can use the Link (L) button, which while enabled, will copy any actions you draw in "
     "the sequencer to both channels"},
    {KRParametersIDs::globalRandom, "Generates a new random sequence. Complexity and number of steps "
                                    "generated depend on the 'Complexity' value."},
    {KRParametersIDs::complexity,
     "Determines the complexity of the sequence. Higher values will result in sequences with more varied "
     "steps, and lower values will produce sequences with less variation, making the sound we are processing "
     "undergo fewer changes."},
    {KRParametersIDs::infinitySteps,
     "Select how many times the pattern shall remain the same until it re-generates a new one."},
    {KRParametersIDs::infinityActive,
     "Infinity control. Enabling it generates a new pattern each time the sequencer loops, and you can set "
     "how many cycles occur before the pattern changes."},
    {KRParametersIDs::randomMode,
     "Enable this option to allow it to use the classic randomization algorithm. This will produce "
     "semi-random results, unrelated to its sequencer."},
    {KRParametersIDs::remixMode, "In 'Remix' mode, when this option is activated and a new sequence is "
                                 "generated, whether using the 'random central' button or from 'infinity "
                                 "mode', the new sequences will be variations of the last sequence we have."},
    {KRParametersIDs::sequenceLength,
     "Adjust the number of steps of the sequencer. Drag up/down or click to add a custom value."},
    {KRParametersIDs::sequenceQuantization, "Adjust the sequencer rate"},
    {KRParametersIDs::motion, "Set the play-head direction to move forward, backward or alternating."},
    {KRParametersIDs::dryWet,
     "The Wet control balances the original signal with the processed 'wet' signal."},
    {KRParametersIDs::clearAllQuickPresets, "Delete the entire group of remixes."},
    {KRParametersIDs::resetSequencer, "This resets the sequencer."},
    {KRParametersIDs::bypass, "Main bypass"},
    {KRParametersIDs::tempBypass, "Temporary bypass"},
    {KRParametersIDs::lockStepsActive, "When Lock is enabled, clicking on a step will fix it to that value, "
                                       "preventing it from being changed by randomization."},
    {KRParametersIDs::resetLockSteps, "Reset all locked steps"},
    {KRParametersIDs::sequenceRangeBar,
     "You can select the starting and ending point of the pattern via the range bar/selector below.Drag the "
     "left or right edge to adjust the starting and ending points.Shift the horizontal bar by dragging it to "
     "the left or right and double - click it to reset it."},
    {KRParametersIDs::deletePreset, "Delete preset."},
    {KRParametersIDs::renamePreset, "Rename Preset."},
    {KRParametersIDs::favoritePreset, "Mark Preset as Favorite"},
    {KRParametersIDs::settings, "Show Settings panel"},
    {KRParametersIDs::info, "Show info panel"},
    {KRParametersIDs::save, "Save preset"},
    {KRParametersIDs::generateRandomWord, "Generate random Word or frase"},
    {KRParametersIDs::savePreset, "Save Preset"},
    {KRParametersIDs::quickPreset1,
     "Click to save or load a state. This set of states is saved together with the presets."},
    {KRParametersIDs::flowMode,
     "Flow mode transforms the sequencer and randomization engine into a dynamic volume modulator. Gate mode "
     "transforms the sequencer and randomization engine into a gate sequencer."},
    {KRParametersIDs::shuffle, "The Swing control adjusts the sequencer's swing amount, from 0 to 100."},
    {KRParametersIDs::densityEnabled, "Density on-off"},
    {KRParametersIDs::densityCount,
     "Control how many steps in the sequence will receive the ratcheting effect."},
    {KRParametersIDs::randomDensity, "Randomize density"},
    {KRParametersIDs::resetDensity, "Reset density"},
    {KRParametersIDs::densityRange, "Set the density min-max values"},
    {KRParametersIDs::disEnabled, "Disintegration Mode gradually breaks down the pattern based on the number "
                                  "of loop cycles set in the control."},
    {KRParametersIDs::growEnabled, "Grow Mode gradually reveals the pattern with each loop cycle based on "
                                   "the number of loop cycles set in the control."},
    {KRParametersIDs::disGrowSteps, "Set the number of loop cycles for Disintegration or Grow mode."},
    {KRParametersIDs::smoother,
     "This slider controls the smoothness between steps, adding a slight fade in and fade out per step."},
};
} // namespace KRToolTips

juce::String KRToolTips::forID(const juce::String& id)
{
    // The match is exact and case-sensitive, as juce::String equality is:
    // forID(KRParametersIDs::undo) finds "Undo the last action.", while an identifier spelled in
    // another letter case finds nothing.
    const auto found = toolTipsForIDs.find(id);
    // The text comes back by value, so a caller may keep or change it without touching the shared
    // table; a miss gives a fresh empty string, which a control takes as having no tooltip.
    return found != toolTipsForIDs.end() ? found->second : juce::String();
}
