#pragma once

#include <JuceHeader.h>

/** The named colour palette every drawing routine takes its colours from (0xAARRGGBB, all opaque).

    Several names share a value on purpose: each names a role, so one role can change without
    touching the others. Internal linkage: every translation unit holds its own copy, built before
    any of its own statics that might read it.
*/
namespace KRColours
{
const juce::Colour background{0xFF474755u};
const juce::Colour darkSequencerBackground{0xFF32323Cu};
const juce::Colour darkerSequencerBackground{0xFF2D2D36u};
const juce::Colour mainPanelTopGradient{0xFF3E3E4Au};
const juce::Colour mainPanelBottomGradient{0xFF34333Du};
const juce::Colour popupBackground{0xFF444452u};
const juce::Colour greenControl{0xFF00FF94u};
const juce::Colour editorBackground{0xFF3D3D49u};
const juce::Colour clearGreen{0xFF2BE07Du};
const juce::Colour mainLightGray{0xFF3E3E4Au};
const juce::Colour mainLightGrayMid{0xFF3A3A46u};
const juce::Colour mainLightGrayDarker{0xFF33333Du};
const juce::Colour whiteActiveText{0xFFE5E5E6u};
const juce::Colour whiteInactiveText{0xFF8F99A6u};
const juce::Colour playheadStep{0xFF95F0BEu};
const juce::Colour buttonInactive{0xFF2D88A7u};
const juce::Colour buttonActive{0xFF56BCD1u};
const juce::Colour sliderInactive{0xFF3E3E4Au};
const juce::Colour sliderActive{0xFFE9EAEBu};
const juce::Colour textButtonBackgroundInactive{0xFF2D88A7u};
const juce::Colour textButtonBackgroundActive{0xFF56BCD1u};
const juce::Colour sequencerSlider{0xFF2BE07Du};
const juce::Colour sequencerSliderOff{0xFF324D47u};
const juce::Colour verticalRangeActiveBar{0xFF3E3E4Au};
const juce::Colour verticalRangeActiveBarThumb{0xFFE9ECEFu};
const juce::Colour complexityThumbColour{0xFF2BE07Du};
const juce::Colour grayControl{0xFF1B1C1Fu};
const juce::Colour whiteText{0xFFFFFFFFu};
const juce::Colour greenLow{0xFF2C634Bu};
const juce::Colour greenText{0xFF2BD377u};
const juce::Colour greenCenter{0xFF52FFB6u};
const juce::Colour infinityRed{0xFFFD586Fu};
const juce::Colour disintegrationYellow{0xFFF7EF86u};
const juce::Colour densityText{0xFFFF8AB7u};
const juce::Colour filterText{0xFF3EE9FBu};

// The popups' background follows the list popups' colour by construction, not by a second literal.
const juce::Colour warningWindowBackground{popupBackground};
} // namespace KRColours
