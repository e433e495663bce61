#pragma once

#include "ui/toolkit/KRPlaceholderPage.h"

/** The quick-preset bar below the sequencer page. Not built yet: a placeholder of the editor's layout. */
class KRBottomPanel : public KRPlaceholderPage
{
public:
    explicit KRBottomPanel(KRManager& manager);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRBottomPanel)
};
