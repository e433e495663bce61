#pragma once

#include "ui/toolkit/KRPlaceholderPage.h"

/** The sequencer page: the step grids and their settings. Not built yet: a placeholder of the editor's
 * layout. */
class KRSequencerPanel : public KRPlaceholderPage
{
public:
    explicit KRSequencerPanel(KRManager& manager);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSequencerPanel)
};
