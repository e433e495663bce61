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
} // namespace

KRMidiOut::KRMidiOut()
{
    // Room for the 32 messages of one call, so the audio thread does not grow it.
    outBuffer.ensureSize(512);
}

//==============================================================================
void KRMidiOut::setOutActive1(bool active)
{
    if (outActive1 == active)
        return;
    outActive1 = active;
    listeners.call([active](Listener& l) { l.activeSeq1Changed(active); });
}

void KRMidiOut::setOutActive2(bool active)
{
    if (outActive2 == active)
        return;
    outActive2 = active;
    listeners.call([active](Listener& l) { l.activeSeq2Changed(active); });
}

void KRMidiOut::setMidiChannelOut1(juce::uint8 channel)
{
    if (midiChannelOut1 == channel)
        return;
    midiChannelOut1 = channel;
    listeners.call([channel](Listener& l) { l.midiChannelOut1Changed(channel); });
}

void KRMidiOut::setMidiChannelOut2(juce::uint8 channel)
{
    if (midiChannelOut2 == channel)
        return;
    midiChannelOut2 = channel;
    listeners.call([channel](Listener& l) { l.midiChannelOut2Changed(channel); });
}

void KRMidiOut::setCCOut1(juce::uint8 cc)
{
    if (ccOut1 == cc)
        return;
    ccOut1 = cc;
    listeners.call([cc](Listener& l) { l.ccOut1Changed(cc); });
}

void KRMidiOut::setCCOut2(juce::uint8 cc)
{
    if (ccOut2 == cc)
        return;
    ccOut2 = cc;
    listeners.call([cc](Listener& l) { l.ccOut2Changed(cc); });
}

//==============================================================================
void KRMidiOut::setMinRange1(int value)
{
    value = limitToMidi(value);
    if (minRange1 == value)
        return;
    minRange1 = value;

    if (maxRange1 < value)
    {
        const auto newMax = limitToMidi(value + 1);
        maxRange1 = newMax;
        listeners.call([newMax](Listener& l) { l.midiOut1MaxRangeChanged(newMax); });
    }
    listeners.call([value](Listener& l) { l.midiOut1MinRangeChanged(value); });
}

void KRMidiOut::setMinRange2(int value)
{
    value = limitToMidi(value);
    if (minRange2 == value)
        return;
    minRange2 = value;

    if (maxRange2 < value)
    {
        const auto newMax = limitToMidi(value + 1);
        maxRange2 = newMax;
        listeners.call([newMax](Listener& l) { l.midiOut2MaxRangeChanged(newMax); });
    }
    listeners.call([value](Listener& l) { l.midiOut2MinRangeChanged(value); });
}

void KRMidiOut::setMaxRange1(int value)
{
    value = limitToMidi(value);
    if (maxRange1 == value)
        return;
    maxRange1 = value;

    if (minRange1 > value)
        setMinRange1(value - 1);
    listeners.call([value](Listener& l) { l.midiOut1MaxRangeChanged(value); });
}

void KRMidiOut::setMaxRange2(int value)
{
    value = limitToMidi(value);
    if (maxRange2 == value)
        return;
    maxRange2 = value;

    if (minRange2 > value)
        setMinRange2(value - 1);
    listeners.call([value](Listener& l) { l.midiOut2MaxRangeChanged(value); });
}

void KRMidiOut::setResetRange1()
{
    minRange1 = lowestValue;
    maxRange1 = highestValue;
    listeners.call([](Listener& l) { l.midiOut1MinRangeChanged(lowestValue); });
    listeners.call([](Listener& l) { l.midiOut1MaxRangeChanged(highestValue); });
}

void KRMidiOut::setResetRange2()
{
    minRange2 = lowestValue;
    maxRange2 = highestValue;
    listeners.call([](Listener& l) { l.midiOut2MinRangeChanged(lowestValue); });
    listeners.call([](Listener& l) { l.midiOut2MaxRangeChanged(highestValue); });
}

//==============================================================================
void KRMidiOut::sendMidiOut(juce::MidiBuffer& midi, float gainLeft, float gainRight)
{
    midi.clear();

    // Both outputs off, as they are by default: the block leaves with no MIDI.
    if (!outActive1 && !outActive2)
        return;

    if (outActive1)
        addMessages(midiChannelOut1, ccOut1, minRange1, maxRange1, gainLeft);
    if (outActive2)
        addMessages(midiChannelOut2, ccOut2, minRange2, maxRange2, gainRight);

    // Copied, not swapped: each buffer keeps its own storage, which clearing keeps, so neither
    // grows again once it has held a block's messages (hosts keep theirs from block to block).
    midi.addEvents(outBuffer, 0, -1, 0);
    outBuffer.clear();
}

void KRMidiOut::addMessages(juce::uint8 channel, juce::uint8 cc, int minRange, int maxRange, float gain)
{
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
    element->setAttribute("midiOutActive1", outActive1 ? 1 : 0);
    element->setAttribute("midiOutActive2", outActive2 ? 1 : 0);
    element->setAttribute("midiOutChannel1", (int)midiChannelOut1);
    element->setAttribute("midiOutChannel2", (int)midiChannelOut2);
    element->setAttribute("ccOut1", (int)ccOut1);
    element->setAttribute("ccOut2", (int)ccOut2);
    element->setAttribute("minRange1", minRange1.load());
    element->setAttribute("maxRange1", maxRange1.load());
    element->setAttribute("minRange2", minRange2.load());
    element->setAttribute("maxRange2", maxRange2.load());
}

void KRMidiOut::loadState(juce::XmlElement* element)
{
    // A missing attribute hands the present value to its setter, which then does nothing. A
    // stored number is held to its range (channels 0..16, 0 for all; controllers and values
    // 0..127): cut to 8 bits, a hand-edited 99999 would have become channel 159.
    const auto& e = *element;
    setOutActive1(e.getBoolAttribute("midiOutActive1", outActive1));
    setOutActive2(e.getBoolAttribute("midiOutActive2", outActive2));
    setMidiChannelOut1((juce::uint8)KRStoredNumber::readInt(e, "midiOutChannel1", midiChannelOut1, 0, 16));
    setMidiChannelOut2((juce::uint8)KRStoredNumber::readInt(e, "midiOutChannel2", midiChannelOut2, 0, 16));
    setCCOut1((juce::uint8)KRStoredNumber::readInt(e, "ccOut1", ccOut1, 0, 127));
    setCCOut2((juce::uint8)KRStoredNumber::readInt(e, "ccOut2", ccOut2, 0, 127));
    setMinRange1(KRStoredNumber::readInt(e, "minRange1", minRange1, 0, 127));
    setMaxRange1(KRStoredNumber::readInt(e, "maxRange1", maxRange1, 0, 127));
    setMinRange2(KRStoredNumber::readInt(e, "minRange2", minRange2, 0, 127));
    setMaxRange2(KRStoredNumber::readInt(e, "maxRange2", maxRange2, 0, 127));
}
