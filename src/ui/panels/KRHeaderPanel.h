#pragma once

#include "ui/toolkit/KRPlaceholderPage.h"

/** The editor's top bar: preset controller, undo, redo and transport. Not built yet: a placeholder of the
 * editor's layout. */
class KRHeaderPanel : public KRPlaceholderPage
{
public:
    explicit KRHeaderPanel(KRManager& manager);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRHeaderPanel)
};
