#include "engine/KRSequencer.h"

#include "core/KRManager.h"
#include "engine/KRFilter.h"

KRSequencer::KRSequencer(KRManager& managerToUse) : manager(managerToUse), playhead(&managerToUse.playhead)
{
    // The generator starts from a fixed seed and is then reseeded, so no two instances draw alike.
    randomGenerator.setSeedRandomly();
    filter = std::make_unique<KRFilter>();
}

KRSequencer::~KRSequencer() = default;

void KRSequencer::prepareToPlay(double sampleRate, int samplesPerBlock, int newNumChannels)
{
    numChannels = newNumChannels;
    filter->prepare(sampleRate, samplesPerBlock, newNumChannels);
    wetBuffer.setSize(newNumChannels, samplesPerBlock);
}
