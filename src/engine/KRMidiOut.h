#pragma once

#include <JuceHeader.h>

#include "krk/krk_ListenerList.h"

#include <atomic>

/** The MIDI controller output of an instance: two outputs, each sending one control change whose
    value follows a gate level (output 1 the left sequence, output 2 the right one) between a
    minimum and a maximum controller value.

    The settings are written on the message thread (or a host thread restoring state) and read by
    sendMidiOut on the audio thread, so each is an atomic: the audio thread always reads a value
    some setter stored, and no lock is taken on either side. Both bounds of a range always lie in
    0..127, and a setter that moves one bound past the other drags the other along inside 0..127.
*/
class KRMidiOut
{
public:
    //==============================================================================
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void activeSeq1Changed(bool) {}
        virtual void activeSeq2Changed(bool) {}
        virtual void midiChannelOut1Changed(juce::uint8) {}
        virtual void midiChannelOut2Changed(juce::uint8) {}
        virtual void ccOut1Changed(juce::uint8) {}
        virtual void ccOut2Changed(juce::uint8) {}
        virtual void midiOut1MinRangeChanged(int) {}
        virtual void midiOut1MaxRangeChanged(int) {}
        virtual void midiOut2MinRangeChanged(int) {}
        virtual void midiOut2MaxRangeChanged(int) {}
    };

    //==============================================================================
    KRMidiOut();

    /** Each setter returns at once when the value is unchanged, otherwise stores it and notifies
        with the new value. A channel is 0 (all 16) or 1..16, a controller number 0..127; neither
        is checked. */
    void setOutActive1(bool active);
    void setOutActive2(bool active);
    void setMidiChannelOut1(juce::uint8 channel);
    void setMidiChannelOut2(juce::uint8 channel);
    void setCCOut1(juce::uint8 cc);
    void setCCOut2(juce::uint8 cc);

    /** The value is limited to 0..127. A new minimum above the maximum raises the maximum to one
        above it (at most 127) and announces that first. */
    void setMinRange1(int value);
    void setMinRange2(int value);

    /** The value is limited to 0..127. A new maximum below the minimum lowers the minimum to one
        below it (at least 0) through the minimum's setter, which announces first. */
    void setMaxRange1(int value);
    void setMaxRange2(int value);

    /** Sets the range to 0..127 and announces both bounds, even when nothing changed. */
    void setResetRange1();
    void setResetRange2();

    //==============================================================================
    /** Replaces the contents of midi by the controller messages for these gate levels: one per
        active output and channel (16 for channel 0), all at sample 0, output 1's first. Nothing
        is left when neither output is on. Audio thread; allocates nothing as long as midi's
        storage holds one call's messages (at most 32), as every host's buffer does after its
        first blocks. */
    void sendMidiOut(juce::MidiBuffer& midi, float gainLeft, float gainRight);

    //==============================================================================
    /** Adds the ten settings as attributes of the "midiOut" element. */
    void saveState(juce::XmlElement* element);

    /** Applies the attributes present on element through the setters; a missing one changes
        nothing. */
    void loadState(juce::XmlElement* element);

    //==============================================================================
    std::atomic<bool> outActive1{false};
    std::atomic<bool> outActive2{false};
    std::atomic<juce::uint8> midiChannelOut1{0};
    std::atomic<juce::uint8> midiChannelOut2{0};
    std::atomic<juce::uint8> ccOut1{2};
    std::atomic<juce::uint8> ccOut2{3};
    std::atomic<int> minRange1{0};
    std::atomic<int> maxRange1{127};
    std::atomic<int> minRange2{0};
    std::atomic<int> maxRange2{127};

    juce::MidiBuffer outBuffer;
    krk::ListenerList<Listener> listeners;

private:
    void addMessages(juce::uint8 channel, juce::uint8 cc, int minRange, int maxRange, float gain);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiOut)
};
