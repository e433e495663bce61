#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRMultiButton.h"
#include "ui/panels/KRMultiStateButton.h"
#include "ui/panels/KRSliderBox.h"

#include <memory>

class KRManager;

/** The filter section: power above filter type on the left, then the "CUTOFF" box (20 to 20001
    Hz, 2000 at the middle of its travel) and the "RES" box (1 to 15) touching it. Both boxes are
    undoable, one step per value-changing gesture.

    The owner fills the type button's images and sets its state and active flag, gives tooltips,
    listens to the children and sets them from the engine. [message thread]
*/
class KRFilterComponent : public juce::Component
{
public:
    /** manager must outlive the component. */
    explicit KRFilterComponent(KRManager* manager);
    ~KRFilterComponent() override;

    void resized() override;

    std::unique_ptr<KRMultiButton> powerButton;
    std::unique_ptr<KRMultiStateButton> typeButton;
    std::unique_ptr<KRSliderBox> cutoffBox;
    std::unique_ptr<KRSliderBox> resonanceBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRFilterComponent)
};
