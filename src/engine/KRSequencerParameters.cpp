/*
 * Builds the sequencer's host parameters. Each get method makes a binding, with one of the row
 * builders or by hand for the density count, then calls publish, which allocates a
 * KRExposedParameter from it, stores that in the matching member and returns it. The binding's
 * lambdas capture this: they call the sequencer's setters and read its fields. A text a user types
 * goes through readNumber or readChoice, and readOrKeep turns a failed read into the present
 * value. The table at the end lists the factories in a fixed order.
 */
#include "engine/KRSequencer.h"

#include "core/KRExposedParameter.h"
#include "core/KRGlobal.h"
#include "core/KRParametersIDs.h"

#include <charconv>
#include <cmath>
#include <optional>

//==============================================================================
// Host parameters
//==============================================================================

// Every host parameter is a view of one sequencer setting: the value functions convert between
// the host's 0..1 and the setting, and the text functions show and read the setting. Each row
// derives its set function and its text from one conversion, so the text a host shows for a
// value always names the setting that value would select.

namespace
{
using ParameterRange = juce::NormalisableRange<float>;

/** The whole number nearest to x, halves to the even neighbour. */
int nearest(float x)
{
    // std::nearbyint follows the current floating-point rounding mode, so the ties-to-even result
    // holds under the default mode: 2.5 gives 2 and 3.5 gives 4.
    return (int)std::nearbyint(x);
}

// Fills the fields every row shares and leaves the value and text functions to the caller.
// Underscores in the identifier become spaces in the shown name, so "a_b" shows as "a b". Every
// parameter is marked discrete and a meta parameter.
KRExposedParameterBinding declare(const juce::String& identifier, int numSteps, float defaultValue)
{
    KRExposedParameterBinding binding;
    binding.name = identifier.replace("_", " ");
    binding.numSteps = numSteps;
    binding.isDiscrete = true;
    binding.defaultValue = defaultValue;
    binding.isMetaParameter = true;
    return binding;
}

// Keeps the new parameter in the sequencer's own member so the sequencer can reach it later, and
// hands the same pointer back to the caller.
KRExposedParameter* publish(KRExposedParameter*& slot, const KRExposedParameterBinding& binding)
{
    slot = new KRExposedParameter(binding);
    return slot;
}

//==============================================================================
// Reading what a user typed into a host's field. Each reader accepts the texts its parameter
// shows (the unit may be left out, letter case does not matter) and nothing else; a text it
// cannot read leaves the parameter where it is.

bool isPlainNumber(const juce::String& text)
{
    // At most one leading sign is allowed, so "+5" and "-5" pass but "--5" does not.
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    // Only digits and a single point may follow the sign. A space, a second point, a comma or an
    // exponent fails the whole text, so "1,5", "1.2.3" and "1e3" are rejected.
    int digits = 0;
    bool point = false;

    for (; !p.isEmpty(); ++p)
    {
        if (p.isDigit())
            ++digits;
        else if (*p == '.' && !point)
            point = true;
        else
            return false;
    }

    // At least one digit is required, so "", "+" and "." fail while "-.5" and "5." pass.
    return digits > 0;
}

std::optional<float> readNumber(const juce::String& text, const juce::String& unit = {})
{
    // The unit is matched without regard to case and dropped once, with the space before it: "440
    // hz" against "HZ" becomes "440". "50%%" against "%" leaves "50%", which then fails.
    auto t = text.trim();
    if (unit.isNotEmpty() && t.endsWithIgnoreCase(unit))
        t = t.dropLastCharacters(unit.length()).trimEnd();

    if (!isPlainNumber(t))
        return std::nullopt;

    // getDoubleValue only sees text that passed the check above, so a partly numeric text such as
    // "12abc" never becomes 12.
    return (float)t.getDoubleValue();
}

std::optional<int> readChoice(const juce::String& text, const juce::StringArray& choices)
{
    // The second argument makes the match ignore letter case, so "on" finds "ON" at index 1. The
    // index returned is the setting itself.
    const auto index = choices.indexOf(text.trim(), true);
    return index >= 0 ? std::optional<int>(index) : std::nullopt;
}

// The order of each list is the order of the settings. A switch's index 0 or 1 doubles as its
// normalised value, the motion index is cast to KRMotion and the filter index to KRFilterType.
const juce::StringArray switchTexts{"OFF", "ON"};
const juce::StringArray motionTexts{"FORWARD", "BACKWARD", "PING-PONG"};
const juce::StringArray filterTypeTexts{"LP", "BP", "HP"};

juce::String switchText(bool on)
{
    return switchTexts[on ? 1 : 0];
}

/** The text reader of a row: what was read as a normalised value, or the present value. */
template <typename Reader>
std::function<float(const juce::String&)> readOrKeep(std::function<float()> getValue, Reader read)
{
    // Both functions are captured by value, so the reader stays usable after the row builder
    // returns. A text that cannot be read yields getValue(), the present normalised value, and the
    // host leaves the parameter unchanged.
    return [getValue, read](const juce::String& text)
    {
        if (const auto value = read(text))
            return *value;
        return getValue();
    };
}

//==============================================================================
/** A setting kept as a double 0..1 and shown in percent. */
KRExposedParameterBinding percentRow(const juce::String& identifier, float defaultValue,
                                     std::function<void(double)> set, std::function<double()> get)
{
    // 101 steps give one host step per percent from 0 to 100. The text rounds to the nearest
    // percent: 0.125 becomes 12.5, which gives "12%" by ties to even.
    auto binding = declare(identifier, 101, defaultValue);
    binding.setValue = [set](float v) { set((double)v); };
    binding.getValue = [get] { return (float)get(); };
    binding.valueToText = [](float v, int) { return juce::String(nearest(v * 100.0f)) + "%"; };
    binding.textToValue = readOrKeep(
        binding.getValue,
        [](const juce::String& text)
        {
            const auto percent = readNumber(text, "%");
            // A typed percent is divided by 100 and held to 0..1, so "150%" reads as 1 and "-20"
            // as 0.
            return percent ? std::optional<float>(juce::jlimit(0.0f, 1.0f, *percent / 100.0f)) : std::nullopt;
        });
    return binding;
}

/** A whole-numbered setting over a range, selected by truncating the expanded value. */
KRExposedParameterBinding countRow(const juce::String& identifier, int numSteps, ParameterRange range,
                                   int defaultSetting, std::function<void(int)> set, std::function<int()> get,
                                   std::function<juce::String(int)> text = {},
                                   std::function<std::optional<int>(const juce::String&)> read = {})
{
    // Without a text function the setting is shown as a plain decimal whole number.
    if (!text)
        text = [](int setting) { return juce::String(setting); };

    if (!read)
        read = [range](const juce::String& typed) -> std::optional<int>
        {
            const auto number = readNumber(typed);
            if (!number)
                return std::nullopt;
            // The default reader rounds a typed number to the nearest count and holds it to the
            // range ends: over 2..64, "70" reads as 64 and "2.5" as 2.
            return juce::jlimit((int)range.start, (int)range.end, nearest(*number));
        };

    // The default is given as a setting and stored normalised. Over 2..64, 16 becomes (16 - 2) /
    // 62, about 0.226.
    auto binding = declare(identifier, numSteps, range.convertTo0to1((float)defaultSetting));
    // For these linear ranges the expanded value is start + v * (end - start), and the cast
    // truncates it. Over 2..64, v = 0.5 gives 33.0 and so 33, and a value expanding to 33.9 also
    // selects 33.
    const auto settingFor = [range](float v) { return (int)range.convertFrom0to1(v); };

    binding.setValue = [set, settingFor](float v) { set(settingFor(v)); };
    binding.getValue = [get, range] { return range.convertTo0to1((float)get()); };
    // The text comes from the same truncation as the setter, so a host shows the count its value
    // would select.
    binding.valueToText = [text, settingFor](float v, int) { return text(settingFor(v)); };
    binding.textToValue = readOrKeep(
        binding.getValue,
        [read, range](const juce::String& typed)
        {
            const auto setting = read(typed);
            // A read setting goes back to a normalised value; it can then select that setting
            // through settingFor.
            return setting ? std::optional<float>(range.convertTo0to1((float)*setting)) : std::nullopt;
        });
    return binding;
}

/** An on/off setting. `isOn` is the rule by which a host value switches it on. */
KRExposedParameterBinding switchRow(const juce::String& identifier, bool defaultOn,
                                    std::function<bool(float)> isOn, std::function<void(bool)> set,
                                    std::function<bool()> get)
{
    // Two steps, with a default of 1 for on and 0 for off.
    auto binding = declare(identifier, 2, defaultOn ? 1.0f : 0.0f);
    binding.setValue = [set, isOn](float v) { set(isOn(v)); };
    binding.getValue = [get] { return get() ? 1.0f : 0.0f; };
    // The text uses the same rule as the setter. At 0.5, aboveHalf shows "OFF" while anyButZero
    // shows "ON".
    binding.valueToText = [isOn](float v, int) { return switchText(isOn(v)); };
    binding.textToValue = readOrKeep(binding.getValue,
                                     [](const juce::String& text)
                                     {
                                         const auto choice = readChoice(text, switchTexts);
                                         // A typed "OFF" or "ON" gives index 0 or 1, which is used
                                         // directly as the normalised value.
                                         return choice ? std::optional<float>((float)*choice) : std::nullopt;
                                     });
    return binding;
}

// The looser rule: any host value other than exactly 0 switches the setting on.
bool anyButZero(float v)
{
    return v != 0.0f;
}

// The stricter rule: only values past the middle switch on, so 0.5 itself is off.
bool aboveHalf(float v)
{
    return v > 0.5f;
}

/** A number as juce::String writes a float in the C locale (six significant digits, as printf's
    %g): JUCE's own text follows the global C++ locale, which a host may set to one with a decimal
    comma and grouped digits, and readNumber would take "20.001" for twenty. */
juce::String plainNumber(float value)
{
    // Six significant digits in general format take far fewer than 32 characters. 440.5 gives
    // "440.5", 1.0 gives "1" and 0.1f gives "0.1".
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof(buffer), (double)value, std::chars_format::general, 6).ptr;
    return juce::String(buffer, (size_t)(end - buffer));
}

/** A plain float setting over a range, taken unrounded from the expanded value. */
KRExposedParameterBinding floatRow(const juce::String& identifier, int numSteps, ParameterRange range,
                                   float defaultSetting, const juce::String& unit,
                                   std::function<void(float)> set, std::function<float()> get)
{
    auto binding = declare(identifier, numSteps, range.convertTo0to1(defaultSetting));
    // No rounding here: the setting is whatever float the range expands the host value to.
    binding.setValue = [set, range](float v) { set(range.convertFrom0to1(v)); };
    binding.getValue = [get, range] { return range.convertTo0to1(get()); };
    binding.valueToText = [range, unit](float v, int)
    {
        // The unit follows a space, as in "440 HZ". Resonance has no unit, so its text is the bare
        // number with no trailing space.
        const auto text = plainNumber(range.convertFrom0to1(v));
        return unit.isEmpty() ? text : text + " " + unit;
    };
    binding.textToValue =
        readOrKeep(binding.getValue,
                   [range, unit](const juce::String& text)
                   {
                       // readNumber drops the unit before parsing, so "440", "440 hz" and "440HZ"
                       // all read the same.
                       const auto number = readNumber(text, unit);
                       return number ? std::optional<float>(range.convertTo0to1(*number)) : std::nullopt;
                   });
    return binding;
}
} // namespace

//==============================================================================
KRExposedParameter* KRSequencer::getDryWetParameter()
{
    // The default of 1.0 shows as 100%.
    return publish(dryWetParameter,
                   percentRow(
                       KRParametersIDs::dryWet, 1.0f, [this](double v) { setDryWet(v, true); },
                       [this] { return dryWet.load(); }));
}

KRExposedParameter* KRSequencer::getShuffleParameter()
{
    // The default of 0 shows as 0%.
    return publish(shuffleParameter,
                   percentRow(
                       KRParametersIDs::shuffle, 0.0f, [this](double v) { setShuffle(v, true); },
                       [this] { return shuffle.load(); }));
}

KRExposedParameter* KRSequencer::getSmoothParameter()
{
    // The default of 0.5 shows as 50%.
    return publish(smoothParameter,
                   percentRow(
                       KRParametersIDs::smoother, 0.5f, [this](double v) { setSmooth(v, true); },
                       [this] { return smooth.load(); }));
}

KRExposedParameter* KRSequencer::getComplexityParameter()
{
    // The default of 0.55 shows as 55%.
    return publish(complexityParameter,
                   percentRow(
                       KRParametersIDs::complexity, 0.55f, [this](double v) { setComplexity(v, true, true); },
                       [this] { return complexity.load(); }));
}

KRExposedParameter* KRSequencer::getNumOfStepsInSequencer()
{
    // 63 steps over 2..64, one per count, with a default of 16. A count from this range always
    // fits the uint8 the setter takes.
    return publish(numOfStepsParameter,
                   countRow(
                       KRParametersIDs::sequenceLength, 63, ParameterRange(2.0f, 64.0f), 16,
                       [this](int n) { setNumOfSteps((juce::uint8)n, true, false, false); },
                       [this] { return (int)numOfSteps.load(); }));
}

KRExposedParameter* KRSequencer::getQuantizationParameter()
{
    // The 12 settings 0..11 are KRNoteLength values, shown and read by their place in
    // QUANTIZATION_STRINGS, so that list must hold them in the enum's order.
    return publish(quantizationParameter, countRow(
                                              KRParametersIDs::sequenceQuantization, 12,
                                              ParameterRange(0.0f, 11.0f), (int)KRNoteLength::sixteenth,
                                              [this](int q) { setQuantization((KRNoteLength)q, true); },
                                              [this] { return (int)quantization.load(); },
                                              [](int q) { return KRGlobal::QUANTIZATION_STRINGS[q]; },
                                              [](const juce::String& text)
                                              { return readChoice(text, KRGlobal::QUANTIZATION_STRINGS); }));
}

KRExposedParameter* KRSequencer::getMotionParameter()
{
    // Three motions, shown and read through motionTexts; the first one is the default.
    return publish(motionParameter,
                   countRow(
                       KRParametersIDs::motion, 3, ParameterRange(0.0f, 2.0f), 0,
                       [this](int m) { setMotion((KRMotion)m, true); }, [this] { return (int)motion.load(); },
                       [](int m) { return motionTexts[m]; },
                       [](const juce::String& text) { return readChoice(text, motionTexts); }));
}

KRExposedParameter* KRSequencer::getInfinityStepsParameter()
{
    // 64 steps over 1..64, one per count, with a default of 1.
    return publish(infinityStepsParameter,
                   countRow(
                       KRParametersIDs::infinitySteps, 64, ParameterRange(1.0f, 64.0f), 1,
                       [this](int n) { setInfinitySteps((juce::uint8)n, true); },
                       [this] { return (int)infinitySteps.load(); }));
}

KRExposedParameter* KRSequencer::getInfinityActiveParameter()
{
    // Uses aboveHalf, so the host value must pass 0.5 to switch this on.
    return publish(infinityActiveParameter, switchRow(
                                                KRParametersIDs::infinityActive, false, aboveHalf,
                                                [this](bool on) { setInfinityActive(on, true); },
                                                [this] { return infinityActive.load(); }));
}

// Each of the two runs switches the other off, also when the host switches it on: the host
// then hears of the other one only once it has left the instance alone (see
// KRManager::setExposedParameterValueLater).
KRExposedParameter* KRSequencer::getDisActiveParameter()
{
    auto* parameter =
        publish(disintegrationActiveParameter, switchRow(
                                                   KRParametersIDs::disEnabled, false, anyButZero,
                                                   [this](bool on) { setDisintegrationActive(on, true); },
                                                   [this] { return disintegrationActive.load(); }));
    // The flag is set on the object the member already holds, so the stored parameter carries it
    // too.
    parameter->pushesWaitForIdleHost = true;
    return parameter;
}

KRExposedParameter* KRSequencer::getGrowActiveParameter()
{
    auto* parameter = publish(growActiveParameter, switchRow(
                                                       KRParametersIDs::growEnabled, false, anyButZero,
                                                       [this](bool on) { setGrowActive(on, true); },
                                                       [this] { return growActive.load(); }));
    // Set for the same reason as for the disintegration switch above.
    parameter->pushesWaitForIdleHost = true;
    return parameter;
}

KRExposedParameter* KRSequencer::getDisGrowStepsParameter()
{
    // 64 steps over 1..64, one per count, with a default of 1.
    return publish(disGrowStepsParameter, countRow(
                                              KRParametersIDs::disGrowSteps, 64, ParameterRange(1.0f, 64.0f),
                                              1, [this](int n) { setDisGrowStepsSize((juce::uint8)n, true); },
                                              [this] { return (int)disGrowStepsSize.load(); }));
}

KRExposedParameter* KRSequencer::getStereoSequencerActiveParameter()
{
    // The one switch here that starts on.
    return publish(stereoSequencerActiveParameter,
                   switchRow(
                       KRParametersIDs::stereoSequencers, true, aboveHalf,
                       [this](bool on) { setStereoSequencerActive(on, true); },
                       [this] { return stereoSequencerActive.load(); }));
}

KRExposedParameter* KRSequencer::getLinkSequencersActiveParameter()
{
    return publish(linkSequencersActiveParameter, switchRow(
                                                      KRParametersIDs::linkStereoSequencers, false, aboveHalf,
                                                      [this](bool on) { setLinkSequencersActive(on, true); },
                                                      [this] { return linkSequencersActive.load(); }));
}

KRExposedParameter* KRSequencer::getLockStepsActiveParameter()
{
    return publish(lockStepsActiveParameter, switchRow(
                                                 KRParametersIDs::lockStepsActive, false, aboveHalf,
                                                 [this](bool on) { setLockStepsActive(on, true); },
                                                 [this] { return lockStepsActive.load(); }));
}

KRExposedParameter* KRSequencer::getBypassParameter()
{
    // Uses anyButZero, so any non-zero host value bypasses.
    return publish(bypassParameter, switchRow(
                                        KRParametersIDs::bypass, false, anyButZero,
                                        [this](bool on) { setBypassActive(on, true); },
                                        [this] { return bypassActive.load(); }));
}

KRExposedParameter* KRSequencer::getFilterFrequencyParameter()
{
    // The default is the top of the range, so it is stored as the normalised value 1.
    return publish(filterFrequencyParameter,
                   floatRow(
                       KRParametersIDs::frequencyFilter, 19981, ParameterRange(20.0f, 20001.0f), 20001.0f,
                       "HZ", [this](float hz) { setFilterFrequency(hz, true); },
                       [this] { return filterFrequency.load(); }));
}

KRExposedParameter* KRSequencer::getFilterResonanceParameter()
{
    // 140 steps over 1..15 with no unit. The default of 1 is the bottom of the range and is stored
    // as 0.
    return publish(filterResonanceParameter, floatRow(
                                                 KRParametersIDs::resonance, 140, ParameterRange(1.0f, 15.0f),
                                                 1.0f, {}, [this](float q) { setFilterResonance(q, true); },
                                                 [this] { return filterResonance.load(); }));
}

KRExposedParameter* KRSequencer::getFilterActiveParameter()
{
    return publish(filterActiveParameter, switchRow(
                                              KRParametersIDs::filterActive, false, aboveHalf,
                                              [this](bool on) { setFilterActive(on, true); },
                                              [this] { return filterActive.load(); }));
}

KRExposedParameter* KRSequencer::getFilterTypeParameter()
{
    // Three types LP, BP and HP, shown and read through filterTypeTexts; LP is the default.
    return publish(filterTypeParameter,
                   countRow(
                       KRParametersIDs::filterType, 3, ParameterRange(0.0f, 2.0f), 0,
                       [this](int t) { setFilterType((KRFilterType)t, true); },
                       [this] { return (int)filterType.load(); }, [](int t) { return filterTypeTexts[t]; },
                       [](const juce::String& text) { return readChoice(text, filterTypeTexts); }));
}

KRExposedParameter* KRSequencer::getDensityCountParameter()
{
    // The count travels as count / 100 both ways. Taking the nearest count (not the truncated
    // one) brings every count back unchanged: 100 x 0.53 in float is just below 53. Values
    // outside 0..1 are held to it, as the count is a byte.
    const auto countFor = [](float v) { return nearest(juce::jlimit(0.0f, 1.0f, v) * 100.0f); };

    // 101 steps, one per count from 0 to 100, with a default of 0.
    auto binding = declare(KRParametersIDs::densityCount, 101, 0.0f);
    binding.setValue = [this, countFor](float v) { setDensityCounter(countFor(v), true); };
    // Reads the stored count and divides it by 100, the same scale countFor undoes.
    binding.getValue = [this] { return (float)densityCounter / 100.0f; };
    // The text uses countFor, the same as the setter: 0.53 shows "53%", and values outside 0..1
    // show "0%" or "100%".
    binding.valueToText = [countFor](float v, int) { return juce::String(countFor(v)) + "%"; };
    binding.textToValue = readOrKeep(
        binding.getValue,
        [](const juce::String& text)
        {
            const auto percent = readNumber(text, "%");
            // A typed percent is rounded before it is held to 0..100, so "33.4" reads as 0.33 and
            // "250%" as 1.
            return percent ? std::optional<float>((float)juce::jlimit(0, 100, nearest(*percent)) / 100.0f)
                           : std::nullopt;
        });
    // Published only after every function is set, so the new parameter is built from the complete
    // binding.
    return publish(densityCountParameter, binding);
}

KRExposedParameter* KRSequencer::getDensityEnabledParameter()
{
    return publish(densityEnabledParameter, switchRow(
                                                KRParametersIDs::densityEnabled, false, anyButZero,
                                                [this](bool on) { setDensityEnabled(on, true); },
                                                [this] { return densityEnabled.load(); }));
}

KRExposedParameter* KRSequencer::getFlowModeParameter()
{
    return publish(flowModeParameter,
                   switchRow(
                       KRParametersIDs::flowMode, false, anyButZero,
                       [this](bool on) { setFlowMode(on, true); }, [this] { return flowMode.load(); }));
}

KRExposedParameter* KRSequencer::getRandomTypeParameter()
{
    // Remix only at the very top: any value below 1 truncates to the random mode. Values above
    // 1 are held to it so that no mode beyond remix can be selected.
    const auto remixFor = [](float v) { return (int)juce::jlimit(0.0f, 1.0f, v) == 1; };

    // The host sees this as a switch: "ON" or 1 selects remix, and "OFF" or anything below 1
    // selects random. The getter reports on only while the mode is remix.
    return publish(randomModeParameter,
                   switchRow(
                       KRParametersIDs::globalRandom, false, remixFor,
                       [this](bool remix)
                       { setRandomMode(remix ? KRRandomMode::remix : KRRandomMode::random, true); },
                       [this] { return randomMode == KRRandomMode::remix; }));
}

//==============================================================================
const std::array<KRSequencerParameterFactory, 24> sequencerParameterTable{
    &KRSequencer::getDryWetParameter,
    &KRSequencer::getShuffleParameter,
    &KRSequencer::getSmoothParameter,
    &KRSequencer::getComplexityParameter,
    &KRSequencer::getNumOfStepsInSequencer,
    &KRSequencer::getQuantizationParameter,
    &KRSequencer::getMotionParameter,
    &KRSequencer::getInfinityStepsParameter,
    &KRSequencer::getInfinityActiveParameter,
    &KRSequencer::getDisActiveParameter,
    &KRSequencer::getGrowActiveParameter,
    &KRSequencer::getDisGrowStepsParameter,
    &KRSequencer::getStereoSequencerActiveParameter,
    &KRSequencer::getLinkSequencersActiveParameter,
    &KRSequencer::getLockStepsActiveParameter,
    &KRSequencer::getBypassParameter,
    &KRSequencer::getFilterFrequencyParameter,
    &KRSequencer::getFilterResonanceParameter,
    &KRSequencer::getFilterActiveParameter,
    &KRSequencer::getFilterTypeParameter,
    &KRSequencer::getDensityCountParameter,
    &KRSequencer::getDensityEnabledParameter,
    &KRSequencer::getFlowModeParameter,
    &KRSequencer::getRandomTypeParameter,
};
