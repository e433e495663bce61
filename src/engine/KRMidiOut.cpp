#include "engine/KRMidiOut.h"

#include "core/KRStoredNumber.h"

namespace
{
constexpr int lowestValue = 0;
constexpr int highestValue = 127;

int limitToMidi(int value)
{
    return juce::jlimit(lowestValue, highestValue, value);
}

/** The name of a stored setting of an output: the page and the stored state number outputs from 1. */
juce::String attributeName(const char* setting, int output)
{
    return setting + juce::String(output + 1);
}
} // namespace

KRMidiOut::KRMidiOut()
{
    outputs[0].cc = 2;
    outputs[1].cc = 3;

    // Room for the 32 messages of one call, so the audio thread does not grow it.
    outBuffer.ensureSize(512);
}

//==============================================================================
void KRMidiOut::setActive(int output, bool active)
{
    auto& o = outputs[(size_t)output];
    if (o.active == active)
        return;
    o.active = active;
    listeners.call([output, active](Listener& l) { l.outputActiveChanged(output, active); });
}

void KRMidiOut::setChannel(int output, juce::uint8 channel)
{
    auto& o = outputs[(size_t)output];
    if (o.channel == channel)
        return;
    o.channel = channel;
    listeners.call([output, channel](Listener& l) { l.outputChannelChanged(output, channel); });
}

void KRMidiOut::setCC(int output, juce::uint8 cc)
{
    auto& o = outputs[(size_t)output];
    if (o.cc == cc)
        return;
    o.cc = cc;
    listeners.call([output, cc](Listener& l) { l.outputCCChanged(output, cc); });
}

//==============================================================================
void KRMidiOut::setMinRange(int output, int value)
{
    auto& o = outputs[(size_t)output];
    value = limitToMidi(value);
    if (o.minRange == value)
        return;
    o.minRange = value;

    if (o.maxRange < value)
    {
        const auto newMax = limitToMidi(value + 1);
        o.maxRange = newMax;
        listeners.call([output, newMax](Listener& l) { l.outputMaxRangeChanged(output, newMax); });
    }
    listeners.call([output, value](Listener& l) { l.outputMinRangeChanged(output, value); });
}

void KRMidiOut::setMaxRange(int output, int value)
{
    auto& o = outputs[(size_t)output];
    value = limitToMidi(value);
    if (o.maxRange == value)
        return;
    o.maxRange = value;

    if (o.minRange > value)
        setMinRange(output, value - 1);
    listeners.call([output, value](Listener& l) { l.outputMaxRangeChanged(output, value); });
}

void KRMidiOut::resetRange(int output)
{
    auto& o = outputs[(size_t)output];
    o.minRange = lowestValue;
    o.maxRange = highestValue;
    listeners.call([output](Listener& l) { l.outputMinRangeChanged(output, lowestValue); });
    listeners.call([output](Listener& l) { l.outputMaxRangeChanged(output, highestValue); });
}

//==============================================================================
void KRMidiOut::sendMidiOut(juce::MidiBuffer& midi, float gainLeft, float gainRight)
{
    midi.clear();

    // Both outputs off, as they are by default: the block leaves with no MIDI.
    if (!outputs[0].active && !outputs[1].active)
        return;

    const float gains[numOutputs]{gainLeft, gainRight};

    for (int i = 0; i < numOutputs; ++i)
        if (outputs[(size_t)i].active)
            addMessages(outputs[(size_t)i], gains[i]);

    // Copied, not swapped: each buffer keeps its own storage, which clearing keeps, so neither
    // grows again once it has held a block's messages (hosts keep theirs from block to block).
    midi.addEvents(outBuffer, 0, -1, 0);
    outBuffer.clear();
}

void KRMidiOut::addMessages(const Output& output, float gain)
{
    const int minRange = output.minRange;
    const int maxRange = output.maxRange;
    const juce::uint8 channel = output.channel;
    const juce::uint8 cc = output.cc;
    const auto scaled = gain * (float)(maxRange - minRange) + (float)minRange;

    // A bound set while the other was being moved, or a level outside 0..1, must not leave the
    // controller range (the message would wrap it to 7 bits).
    const auto value = scaled >= 0.0f ? (int)juce::jmin(scaled, (float)highestValue) : lowestValue;

    if (channel >= 1 && channel <= 16)
    {
        outBuffer.addEvent(juce::MidiMessage::controllerEvent(channel, cc, value), 0);
        return;
    }

    for (int ch = 1; ch <= 16; ++ch)
        outBuffer.addEvent(juce::MidiMessage::controllerEvent(ch, cc, value), 0);
}

//==============================================================================
void KRMidiOut::saveState(juce::XmlElement* element)
{
    // The attributes' order is that of the files already stored.
    for (int i = 0; i < numOutputs; ++i)
        element->setAttribute(attributeName("midiOutActive", i), outputs[(size_t)i].active ? 1 : 0);
    for (int i = 0; i < numOutputs; ++i)
        element->setAttribute(attributeName("midiOutChannel", i), (int)outputs[(size_t)i].channel);
    for (int i = 0; i < numOutputs; ++i)
        element->setAttribute(attributeName("ccOut", i), (int)outputs[(size_t)i].cc);

    for (int i = 0; i < numOutputs; ++i)
    {
        element->setAttribute(attributeName("minRange", i), outputs[(size_t)i].minRange.load());
        element->setAttribute(attributeName("maxRange", i), outputs[(size_t)i].maxRange.load());
    }
}

void KRMidiOut::loadState(juce::XmlElement* element)
{
    // A missing attribute hands the present value to its setter, which then does nothing. A
    // stored number is held to its range (channels 0..16, 0 for all; controllers and values
    // 0..127): cut to 8 bits, a hand-edited 99999 would have become channel 159. The settings
    // are applied in the order they are stored, so that notifications come in that order.
    const auto& e = *element;

    for (int i = 0; i < numOutputs; ++i)
        setActive(i, e.getBoolAttribute(attributeName("midiOutActive", i), outputs[(size_t)i].active));
    for (int i = 0; i < numOutputs; ++i)
        setChannel(i, (juce::uint8)KRStoredNumber::readInt(e, attributeName("midiOutChannel", i),
                                                           outputs[(size_t)i].channel, 0, 16));
    for (int i = 0; i < numOutputs; ++i)
        setCC(i, (juce::uint8)KRStoredNumber::readInt(e, attributeName("ccOut", i), outputs[(size_t)i].cc, 0,
                                                      127));

    for (int i = 0; i < numOutputs; ++i)
    {
        auto& o = outputs[(size_t)i];
        setMinRange(i, KRStoredNumber::readInt(e, attributeName("minRange", i), o.minRange, 0, 127));
        setMaxRange(i, KRStoredNumber::readInt(e, attributeName("maxRange", i), o.maxRange, 0, 127));
    }
}
