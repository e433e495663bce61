#pragma once

#include "ui/toolkit/KRPlaceholderPage.h"

/** The library browser, shown in place of the main pages. Not built yet: a placeholder of the editor's
 * layout. */
class KRLibraryPanel : public KRPlaceholderPage
{
public:
    explicit KRLibraryPanel(KRManager& manager);

    /** Readies the browser as it is shown; with grabFocus it takes the keyboard focus. */
    void prepareToShow(bool /*grabFocus*/) {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRLibraryPanel)
};
