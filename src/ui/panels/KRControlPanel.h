#pragma once

#include "ui/toolkit/KRPlaceholderPage.h"

/** The strip of generate, remix, reset and complexity controls. Not built yet: a placeholder of the editor's
 * layout. */
class KRControlPanel : public KRPlaceholderPage
{
public:
    explicit KRControlPanel(KRManager& manager);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRControlPanel)
};
