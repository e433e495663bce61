#pragma once

#include "ui/toolkit/KRPlaceholderPage.h"
#include "engine/KRMidiOut.h"

/** The MIDI-output page, shown over the lower part of the sequencer page. Not built yet: a placeholder of the
 * editor's layout. */
class KRMidiOutPanel : public KRPlaceholderPage, public KRMidiOut::Listener
{
public:
    explicit KRMidiOutPanel(KRManager& manager);

    void activeSeq1Changed(bool) override {}
    void activeSeq2Changed(bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiOutPanel)
};
