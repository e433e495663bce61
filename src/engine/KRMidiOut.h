#pragma once

#include <JuceHeader.h>

#include "krk/krk_ListenerList.h"

#include <array>
#include <atomic>

/** The MIDI controller output of an instance: two outputs, each sending one control change whose
    value follows a gate level (output 0 the left sequence, output 1 the right one) between a
    minimum and a maximum controller value. The page and the stored state number them from 1.

    The settings are written on the message thread (or a host thread restoring state) and read by
    sendMidiOut on the audio thread, so each is an atomic: the audio thread always reads a value
    some setter stored, and no lock is taken on either side. Both bounds of a range always lie in
    0..127, and a setter that moves one bound past the other drags the other along inside 0..127.
*/
class KRMidiOut
{
public:
    static constexpr int numOutputs = 2;

    /** The settings of one output. */
    struct Output
    {
        std::atomic<bool> active{false};
        std::atomic<juce::uint8> channel{0}; // 0 for all 16, or 1..16
        std::atomic<juce::uint8> cc{0};      // controller number 0..127
        std::atomic<int> minRange{0};
        std::atomic<int> maxRange{127};
    };

    //==============================================================================
    /** Each notification names the output, 0 or 1, and brings the new value. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void outputActiveChanged(int /*output*/, bool) {}
        virtual void outputChannelChanged(int /*output*/, juce::uint8) {}
        virtual void outputCCChanged(int /*output*/, juce::uint8) {}
        virtual void outputMinRangeChanged(int /*output*/, int) {}
        virtual void outputMaxRangeChanged(int /*output*/, int) {}
    };

    //==============================================================================
    KRMidiOut();

    /** Each setter takes the output, 0 or 1, returns at once when the value is unchanged,
        otherwise stores it and notifies with the new value. A channel is 0 (all 16) or 1..16, a
        controller number 0..127; neither is checked. */
    void setActive(int output, bool active);
    void setChannel(int output, juce::uint8 channel);
    void setCC(int output, juce::uint8 cc);

    /** The value is limited to 0..127. A new minimum above the maximum raises the maximum to one
        above it (at most 127) and announces that first. */
    void setMinRange(int output, int value);

    /** The value is limited to 0..127. A new maximum below the minimum lowers the minimum to one
        below it (at least 0) through the minimum's setter, which announces first. */
    void setMaxRange(int output, int value);

    /** Sets the range to 0..127 and announces both bounds, even when nothing changed. */
    void resetRange(int output);

    //==============================================================================
    /** Replaces the contents of midi by the controller messages for these gate levels: one per
        active output and channel (16 for channel 0), all at sample 0, output 0's first. Nothing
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
    std::array<Output, numOutputs> outputs;

    juce::MidiBuffer outBuffer;
    krk::ListenerList<Listener> listeners;

private:
    void addMessages(const Output& output, float gain);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KRMidiOut)
};
