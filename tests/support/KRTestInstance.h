#pragma once

#include "core/KRManager.h"
#include "core/KRPlayhead.h"
#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"

/** One plug-in instance with shortcuts to the parts tests reach for most. The processor comes
    first so it exists before the references into it are bound. */
struct KRTestInstance
{
    KRProcessor processor;
    KRManager& manager = processor.manager;
    KRPlayhead& playhead = processor.playhead;
    KRSequencer& sequencer = *manager.sequencer;
    KRMidiMappingsManager& mappings = *manager.midiMappingsManager;
};
