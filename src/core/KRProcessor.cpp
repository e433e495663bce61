#include "core/KRProcessor.h"

#include "core/KRExposedParameter.h"
#include "core/KRGlobal.h"
#include "core/KRXmlFile.h"
#include "engine/KRMidiMappingsManager.h"
#include "engine/KRSequencer.h"
#include "krk/krk_AudioThread.h"
#include "ui/toolkit/KREditor.h"

#include <cmath>

namespace
{
// Far beyond any real session (about three million years at 48 kHz), yet far enough from the
// 64-bit limits that the gate can count on from it without overflowing.
constexpr juce::int64 maxHostPosition = juce::int64(1) << 62;

// No sound card runs below this.
constexpr double lowestSampleRate = 1000.0;

juce::int64 samplesFromQuarterNotes(double quarterNotes, double samplesPerQuarterNote)
{
    const auto samples = std::floor(quarterNotes * samplesPerQuarterNote);
    if (!std::isfinite(samples))
        return 0;
    return (juce::int64)juce::jlimit(-(double)maxHostPosition, (double)maxHostPosition, samples);
}

bool isPlugin()
{
    return !juce::JUCEApplicationBase::isStandaloneApp();
}
} // namespace

KRProcessor::KRProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      manager(this, playhead)
{
    // Hosts know the parameters by index alone, so the table's order is the host order.
    if (isPlugin())
    {
        for (auto factory : sequencerParameterTable)
        {
            jassert(factory != nullptr);

            if (factory == nullptr)
                continue;

            // Host values go through the manager, so that one set on the audio thread never
            // waits for a lock.
            auto* parameter = (manager.sequencer.get()->*factory)();
            manager.addExposedParameter(parameter);
            addParameter(parameter);
        }
    }
}

KRProcessor::~KRProcessor()
{
    // Whichever thread ends the instance: no delivery of the manager's may run on while the
    // playhead, which goes first, is taken apart.
    manager.cancelDeliveries();
}

//==============================================================================
void KRProcessor::addListener(juce::AudioProcessorListener* listener)
{
    AudioProcessor::addListener(listener);
    const juce::ScopedLock sl(hostListenersLock);
    hostListeners.addIfNotAlreadyThere(listener);
}

void KRProcessor::removeListener(juce::AudioProcessorListener* listener)
{
    {
        const juce::ScopedLock sl(hostListenersLock);
        hostListeners.removeFirstMatchingValue(listener);
    }

    AudioProcessor::removeListener(listener);
}

bool KRProcessor::isListening(juce::AudioProcessorListener* listener) const
{
    const juce::ScopedLock sl(hostListenersLock);
    return hostListeners.contains(listener);
}

bool KRProcessor::tellHost(int parameterIndex, float value, bool wrapInGesture)
{
    juce::Array<juce::AudioProcessorListener*> toTell;
    {
        const juce::ScopedLock sl(hostListenersLock);
        toTell = hostListeners;
    }

    // Last registered first, as JUCE calls them. One removed meanwhile is left out; the instance
    // is looked at only while it is known to be there.
    const auto tellEach = [this, &toTell](auto&& call)
    {
        for (int i = toTell.size(); --i >= 0;)
        {
            auto* listener = toTell.getUnchecked(i);

            if (isListening(listener) && !manager.callOut([&] { call(*listener); }))
                return false;
        }

        return true;
    };

    if (wrapInGesture
        && !tellEach([this, parameterIndex](juce::AudioProcessorListener& l)
                     { l.audioProcessorParameterChangeGestureBegin(this, parameterIndex); }))
        return false;

    if (!tellEach([this, parameterIndex, value](juce::AudioProcessorListener& l)
                  { l.audioProcessorParameterChanged(this, parameterIndex, value); }))
        return false;

    return !wrapInGesture
           || tellEach([this, parameterIndex](juce::AudioProcessorListener& l)
                       { l.audioProcessorParameterChangeGestureEnd(this, parameterIndex); });
}

//==============================================================================
void KRProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    // Every length and the filter divide by the rate: a host that reports none (0, or no number
    // at all) keeps the last one it reported. So does one far below any sound card's, down to a
    // tiny positive number, at which the filter's coefficients would overflow.
    if (std::isfinite(sampleRate) && sampleRate >= lowestSampleRate)
        playhead.sampleRate = sampleRate;

    playhead.updateSampleMeasurements(true, true);
    manager.sequencer->prepareToPlay(playhead.sampleRate, samplesPerBlock, getTotalNumOutputChannels());
}

bool KRProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void KRProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const krk::AudioThread::Block audioThread;

    if (playhead.syncToHost && isPlugin())
        if (auto* hostPlayHead = getPlayHead())
            if (auto position = hostPlayHead->getPosition())
                readHostPosition(*position);

    // Learned functions may change settings, the transport or the preset before the gate runs.
    manager.midiMappingsManager->processMidiBuffer(midi);
    manager.sequencer->processBlock(buffer, midi);

    // The gate has used the position of the block's start; the internal transport moves on
    // whether it plays or not.
    if (!(playhead.syncToHost && isPlugin()))
        playhead.advance(buffer.getNumSamples());
}

void KRProcessor::readHostPosition(const juce::AudioPlayHead::PositionInfo& position)
{
    // A host hands over its play state and tempo with every block: checked here, unchanged ones
    // cost no call.
    if (position.getIsPlaying() != playhead.isPlaying.load(std::memory_order_relaxed))
        playhead.setPlaying(position.getIsPlaying(), true);

    if (const auto bpm = position.getBpm();
        bpm.hasValue() && !(*bpm == playhead.bpm.load(std::memory_order_relaxed)))
        playhead.setTempo(*bpm, true);

    // Some hosts report a time of 0 (or none at all) while giving a musical position; the
    // position in quarter notes then places the transport, read at the tempo just taken over.
    const auto timeInSamples = position.getTimeInSamples();
    const auto ppq = position.getPpqPosition();

    juce::int64 newPosition = 0;
    if (timeInSamples.hasValue() && *timeInSamples != 0)
        newPosition = juce::jlimit(-maxHostPosition, maxHostPosition, (juce::int64)*timeInSamples);
    else if (ppq.hasValue())
        newPosition = samplesFromQuarterNotes(*ppq, playhead.samplesPerQuarterNote);

    playhead.setHostPosition(newPosition);
}

//==============================================================================
juce::AudioProcessorParameter* KRProcessor::getBypassParameter() const
{
    // The engine bypasses itself and still runs the learned MIDI functions, so a host's bypass
    // switch drives this parameter rather than skipping the processor's block.
    return manager.sequencer->bypassParameter;
}

//==============================================================================
juce::AudioProcessorEditor* KRProcessor::createEditor()
{
    return new KREditor(*this);
}

//==============================================================================
void KRProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // A value the host has just set, or a learned message that came before, still waiting for a
    // lock, belongs in the state it asks for: the state holds what the engine will hold. And what
    // the engine changed in answer (a switch the other one turned off) reaches the host before it
    // has the state, so the state holds what the host's parameters say.
    manager.hostCalled();
    manager.settleWaitingChanges();
    manager.pushMarkedBeforeSave();

    juce::XmlElement state(KRGlobal::stateXmlTag);
    manager.saveStateToXml(&state, false);
    copyXmlToBinary(state, destData);
}

void KRProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    manager.hostCalled();

    // Not getXmlFromBinary: JUCE's parser must never see a block made on another machine.
    const auto state = KRXmlFile::readStateBlock(data, sizeInBytes);

    if (state != nullptr && state->getTagName().equalsIgnoreCase(KRGlobal::stateXmlTag))
        manager.loadStateFromXml(state.get(), false);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KRProcessor();
}
