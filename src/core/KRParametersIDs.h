#pragma once

#include <JuceHeader.h>

/** Identifiers of the functions reached through controls, MIDI mappings and host parameters.

    One identifier is at once a control's component ID (its tooltip and MIDI-learn menu are found
    by it), the name under which a MIDI mapping is stored and matched back (compared exactly, case
    included), the tooltip key and, with "_" shown as a blank, the name a host shows for a
    parameter. The values are therefore part of saved state: never rename one.

    A value is the member name split before each capital and each run of digits, every word
    capitalised and the words joined by "_". tempBypass and transportTempo break the rule.

    Inline, so every translation unit shares one object per identifier.
*/
namespace KRParametersIDs
{
inline const juce::String info = "Info";
inline const juce::String midi = "Midi";
inline const juce::String settings = "Settings";
inline const juce::String bypass = "Bypass";
inline const juce::String tempBypass = "Temporal_Bypass";
inline const juce::String generateRandomWord = "Generate_Random_Word";
inline const juce::String transportSync = "Transport_Sync";
inline const juce::String transportPlay = "Transport_Play";
inline const juce::String transportTempo = "Transport_Bpm";
inline const juce::String decrementPreset = "Decrement_Preset";
inline const juce::String incrementPreset = "Increment_Preset";
inline const juce::String save = "Save";
inline const juce::String undo = "Undo";
inline const juce::String redo = "Redo";
inline const juce::String stereoSequencers = "Stereo_Sequencers";
inline const juce::String linkStereoSequencers = "Link_Stereo_Sequencers";
inline const juce::String lockStepsActive = "Lock_Steps_Active";
inline const juce::String resetLockSteps = "Reset_Lock_Steps";
inline const juce::String complexity = "Complexity";
inline const juce::String infinitySteps = "Infinity_Steps";
inline const juce::String globalRandom = "Global_Random";
inline const juce::String randomMode = "Random_Mode";
inline const juce::String remixMode = "Remix_Mode";
inline const juce::String instant = "Instant";
inline const juce::String infinityActive = "Infinity_Active";
inline const juce::String flowMode = "Flow_Mode";
inline const juce::String sequenceLength = "Sequence_Length";
inline const juce::String sequenceQuantization = "Sequence_Quantization";
inline const juce::String motion = "Motion";
inline const juce::String dryWet = "Dry_Wet";
inline const juce::String sequenceEnd = "Sequence_End";
inline const juce::String sequenceStart = "Sequence_Start";
inline const juce::String sequenceRangeBar = "Sequence_Range_Bar";
inline const juce::String clearAllQuickPresets = "Clear_All_Quick_Presets";
inline const juce::String deletePreset = "Delete_Preset";
inline const juce::String renamePreset = "Rename_Preset";
inline const juce::String favoritePreset = "Favorite_Preset";
inline const juce::String savePreset = "Save_Preset";
inline const juce::String importPresets = "Import_Presets";
inline const juce::String exportPresets = "Export_Presets";
inline const juce::String frequencyFilter = "Frequency_Filter";
inline const juce::String resonance = "Resonance";
inline const juce::String filterActive = "Filter_Active";
inline const juce::String filterType = "Filter_Type";

// The quick-preset bar builds slot n's ID as quickPreset1 without its last character plus n, which
// yields exactly these values; keep them in step with that rule.
inline const juce::String quickPreset1 = "Quick_Preset_1";
inline const juce::String quickPreset2 = "Quick_Preset_2";
inline const juce::String quickPreset3 = "Quick_Preset_3";
inline const juce::String quickPreset4 = "Quick_Preset_4";
inline const juce::String quickPreset5 = "Quick_Preset_5";
inline const juce::String quickPreset6 = "Quick_Preset_6";
inline const juce::String quickPreset7 = "Quick_Preset_7";
inline const juce::String quickPreset8 = "Quick_Preset_8";
inline const juce::String quickPreset9 = "Quick_Preset_9";
inline const juce::String quickPreset10 = "Quick_Preset_10";
inline const juce::String quickPreset11 = "Quick_Preset_11";
inline const juce::String quickPreset12 = "Quick_Preset_12";
inline const juce::String quickPreset13 = "Quick_Preset_13";
inline const juce::String quickPreset14 = "Quick_Preset_14";
inline const juce::String quickPreset15 = "Quick_Preset_15";
inline const juce::String quickPreset16 = "Quick_Preset_16";

inline const juce::String shuffle = "Shuffle";
inline const juce::String smoother = "Smoother";
inline const juce::String densityEnabled = "Density_Enabled";
inline const juce::String densityCount = "Density_Count";
inline const juce::String densityRange = "Density_Range";
inline const juce::String disEnabled = "Dis_Enabled";
inline const juce::String growEnabled = "Grow_Enabled";
inline const juce::String disGrowSteps = "Dis_Grow_Steps";
inline const juce::String randomDensity = "Random_Density";
inline const juce::String resetDensity = "Reset_Density";
inline const juce::String resetMidiMaps = "Reset_Midi_Maps";
inline const juce::String resetSequencer = "Reset_Sequencer";
} // namespace KRParametersIDs
