#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRMultiButton.h"
#include "ui/panels/KRSliderBox.h"

#include <memory>

/** The density section: power above random on the left, the "DENSITY" count box (0 to 16, not
    undoable) in the middle with a 2-px gap on each side, "Reset" above "Sets" on the right.

    A click on random does not toggle it: the owner shows through its toggle state whether
    density is enabled. The owner gives IDs and tooltips, listens to the children and sets them
    from the engine. [message thread]
*/
class KRDensityControlComponent : public juce::Component
{
public:
    KRDensityControlComponent();
    ~KRDensityControlComponent() override;

    void resized() override;

    std::unique_ptr<KRMultiButton> powerButton;
    std::unique_ptr<KRMultiButton> resetButton;
    std::unique_ptr<KRMultiButton> randomButton;
    std::unique_ptr<KRMultiButton> setsButton;
    std::unique_ptr<KRSliderBox> densityBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRDensityControlComponent)
};
