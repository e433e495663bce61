#pragma once

#include <JuceHeader.h>

/** Tags and tables that several parts of the program must agree on.

    Everything here is built once per process during static initialisation (inline variables)
    and never changes, so any thread reads it without a lock.
*/
namespace KRGlobal
{
/** The program version: written into the state and into preset files, shown on the info page. */
inline const juce::String programVersion = "2.0.2";

/** Root tag of the plug-in state block and of the standalone state file; compared ignoring case. */
inline const juce::String stateXmlTag = "kerrowan.ostinel2_State";

/** Root tag of every preset file; compared ignoring case when a preset is read or updated. */
inline const juce::String presetXmlTag = "KROstinelTag";

/** Preset file extension without the dot: file names and wildcard patterns add the "." themselves. */
inline const juce::String presetFileExtension = "osnl";

/** Integer component property carrying a step's density (1 to 4) to the step slider's drawing;
    read as 1 when absent. */
inline const juce::String subdivisionProps = "density";

/** Boolean component property of the shared buttons: true while the current press is a right-button
    press the button leaves to the MIDI-learn menu, so a look can keep such a press unlit; read as
    false when absent. Written on every press. */
inline const juce::String rightClickIgnoredProps = "isRightMouseButtonAndIgnore";

/** Length of one step as a fraction of a whole note, indexed by KRNoteLength (0 to 11).
    Indexed without a check: callers pass a valid note length. Each entry is the double nearest
    the exact fraction. */
inline constexpr double noteFactors[12] = {1.0 / 1.0,  1.0 / 2.0,  1.0 / 3.0,  1.0 / 4.0,
                                           1.0 / 6.0,  1.0 / 8.0,  1.0 / 12.0, 1.0 / 16.0,
                                           1.0 / 24.0, 1.0 / 32.0, 1.0 / 48.0, 1.0 / 64.0};

/** Display texts of the step lengths, indexed like noteFactors. Read with StringArray's
    operator[], which yields an empty text outside the array. */
inline const juce::StringArray QUANTIZATION_STRINGS{"1/1",  "1/2",  "1/3",  "1/4",  "1/6",  "1/8",
                                                    "1/12", "1/16", "1/24", "1/32", "1/48", "1/64"};

/** Items of the MIDI input channel choice: "OMNI" (all channels, item ID 1), then channel n with
    item ID n + 1. */
inline const juce::StringArray midiChannelOtionsStrings{"OMNI", "1",  "2",  "3",  "4",  "5",  "6",  "7", "8",
                                                        "9",    "10", "11", "12", "13", "14", "15", "16"};
} // namespace KRGlobal
