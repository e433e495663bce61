#pragma once

#include <JuceHeader.h>

#include "ui/panels/KRShiftButtonLAF.h"
#include "ui/toolkit/KRDrawableButton.h"

/** One of the two arrows at the page's edges that shift the sequence: a chevron pointing away
    from the page's content, moved outwards by 10 % of the width, on a box rounded on the side
    facing the content. Mouse handling is KRDrawableButton's. The owner places it and sets its
    onClick. [message thread]
*/
class KRShiftComponent : public KRDrawableButton
{
public:
    /** isLeft: the arrow at the page's left edge (chevron pointing left), else the right one. */
    explicit KRShiftComponent(bool isLeft);
    ~KRShiftComponent() override;

    const bool isLeft;
    KRShiftButtonLAF lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRShiftComponent)
};
