/*
 * Sets up one shift arrow from its side: the chevron, its offset and which corners the look rounds
 * all follow isLeft.
 */
#include "ui/panels/KRShiftComponent.h"

#include "ui/toolkit/KRImages.h"

KRShiftComponent::KRShiftComponent(bool left) : isLeft(left)
{
    lookAndFeel.roundRight = isLeft;

    const auto* chevron = KRImages::images().get(isLeft ? "nounback15486778F99A6" : "nounback15486778F99A61");
    setImages(chevron, nullptr, nullptr, chevron);

    imageOffsetXPercent = isLeft ? -10 : 10;
    imagePaddingPercent = 40;
    setLookAndFeel(&lookAndFeel);
}

KRShiftComponent::~KRShiftComponent()
{
    // Detaches the member look before it is destroyed.
    setLookAndFeel(nullptr);
}
