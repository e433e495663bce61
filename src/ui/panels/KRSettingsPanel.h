#pragma once

#include "ui/toolkit/KRPlaceholderPage.h"

/** The settings page: text size, tooltips, MIDI mappings and, in the standalone program, devices. Not built
 * yet: a placeholder of the editor's layout. */
class KRSettingsPanel : public KRPlaceholderPage
{
public:
    explicit KRSettingsPanel(KRManager& manager);

    /** Refreshes the audio and MIDI device lists. */
    void updateAudioDevices() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRSettingsPanel)
};
