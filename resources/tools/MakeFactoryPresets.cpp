// Writes the 40 factory presets, "OSNL2 Preset 01.osnl" .. "OSNL2 Preset 40.osnl", through the
// engine's own setters and state writer, so the files always say exactly what the engine reads.
//
// Run by hand after changing a preset below, then re-run the CMake configure step so the build
// embeds the new files:
//
//     cmake --build <build> --target ostinel_make_factory_presets
//     <build>/resources/ostinel_make_factory_presets [output folder]
//
// Without an argument it writes into the source tree's resources/presets.
//
// Pattern strings, one character per step (blanks and '|' only group the beats for the eye):
//   levels     'x' full, '.' silent, '1'..'9' a level of 0.1 .. 0.9 (flow mode only)
//   densities  '.' or '1' a plain step, '2'..'4' one to three sub-pulses
//   locks      'L' a locked step (kept by generate and remix), '.' unlocked
// A pattern's length is the sequence length; the steps past it repeat the pattern, so a longer
// sequence chosen later still grooves.

#include <JuceHeader.h>

#include "core/KRGlobal.h"
#include "core/KRManager.h"
#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"
#include "library/KRLibraryManager.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#ifndef OSTINEL_FACTORY_PRESETS_FOLDER
#define OSTINEL_FACTORY_PRESETS_FOLDER ""
#endif

namespace
{
// The factory set first shipped with release 2.0.0; its files keep saying so.
const juce::String shippedVersion = "2.0.0";

using Levels = std::vector<double>;

//==============================================================================
juce::String withoutGrouping(const juce::String& pattern)
{
    return pattern.removeCharacters(" |");
}

Levels levelsOf(const juce::String& pattern)
{
    Levels levels;

    for (auto c : withoutGrouping(pattern))
    {
        if (c == 'x')
            levels.push_back(1.0);
        else if (c == '.')
            levels.push_back(0.0);
        else if (c >= '1' && c <= '9')
            levels.push_back((c - '0') / 10.0);
        else
            levels.push_back(-1.0); // refused by check()
    }

    return levels;
}

/** One period of a raised cosine over count steps, from high at the phase (in cycles) down to
    low and back, on a grid of 0.05 so the levels read back as written. */
Levels wave(int count, double phase, double low, double high)
{
    Levels levels;

    for (int i = 0; i < count; ++i)
    {
        const auto shape =
            0.5 + 0.5 * std::cos(juce::MathConstants<double>::twoPi * (i / (double)count - phase));
        levels.push_back(std::round((low + (high - low) * shape) * 20.0) / 20.0);
    }

    return levels;
}

/** A straight rise from low to high over count steps, on the same 0.05 grid. */
Levels ramp(int count, double low, double high)
{
    Levels levels;

    for (int i = 0; i < count; ++i)
        levels.push_back(std::round((low + (high - low) * i / (count - 1)) * 20.0) / 20.0);

    return levels;
}

/** The same levels, starting the given number of steps later (wrapping round). */
Levels delayed(const Levels& levels, int steps)
{
    const auto n = (int)levels.size();
    Levels result(levels.size());

    for (int i = 0; i < n; ++i)
        result[(size_t)((i + steps) % n)] = levels[(size_t)i];

    return result;
}

struct Side
{
    Levels levels;
    juce::String densities;
    juce::String locks;
};

enum class Channels
{
    mono,   // stereo off: both channels follow the left sequence
    linked, // stereo on and linked: one pattern, and generate keeps it that way
    split   // stereo on, unlinked: each channel its own pattern
};

struct Filter
{
    KRFilterType type = KRFilterType::lowPass;
    float frequency = 0.0f; // 0: filter off
    float resonance = 1.0f;
};

/** One factory preset, built up with the chained setters below. */
struct Preset
{
    Preset(const char* characterToUse, KRNoteLength lengthToUse, Levels levels)
        : character(characterToUse), length(lengthToUse)
    {
        left.levels = std::move(levels);
    }

    Preset(const char* characterToUse, KRNoteLength lengthToUse, const char* levels)
        : Preset(characterToUse, lengthToUse, levelsOf(levels))
    {
    }

    Preset& densities(const char* d)
    {
        left.densities = withoutGrouping(d);
        return *this;
    }

    Preset& locks(const char* l)
    {
        left.locks = withoutGrouping(l);
        return *this;
    }

    /** Gives the right channel a pattern of its own (stereo on, unlinked). */
    Preset& right(Levels levels, const char* d = "")
    {
        channels = Channels::split;
        rightSide.levels = std::move(levels);
        rightSide.densities = withoutGrouping(d);
        return *this;
    }

    Preset& right(const char* levels, const char* d = "") { return right(levelsOf(levels), d); }

    Preset& mono()
    {
        channels = Channels::mono;
        return *this;
    }

    Preset& flow()
    {
        flowMode = true;
        return *this;
    }

    Preset& swing(double amount)
    {
        shuffle = amount;
        return *this;
    }

    Preset& smoothing(double amount)
    {
        smooth = amount;
        return *this;
    }

    Preset& wet(double amount)
    {
        dryWet = amount;
        return *this;
    }

    Preset& playing(KRMotion direction)
    {
        motion = direction;
        return *this;
    }

    Preset& densityBursts(int steps)
    {
        densityCount = steps;
        return *this;
    }

    Preset& filtered(KRFilterType type, float frequency, float resonance)
    {
        filter = {type, frequency, resonance};
        return *this;
    }

    Preset& remix()
    {
        randomMode = KRRandomMode::remix;
        return *this;
    }

    Preset& infinity(int passes)
    {
        infinityPasses = passes;
        return *this;
    }

    Preset& grow(int passes)
    {
        growPasses = passes;
        return *this;
    }

    Preset& generating(double c)
    {
        complexity = c;
        return *this;
    }

    const char* character;
    KRNoteLength length;
    Side left, rightSide;
    Channels channels = Channels::linked;
    bool flowMode = false;
    double shuffle = 0.0;
    double smooth = 0.8;
    double dryWet = 1.0;
    KRMotion motion = KRMotion::forward;
    int densityCount = 0;
    Filter filter;
    KRRandomMode randomMode = KRRandomMode::random;
    int infinityPasses = 0;   // 0: off
    int growPasses = 0;       // 0: off
    double complexity = -1.0; // below 0: follows the pattern
};

using L = KRNoteLength;

//==============================================================================
// The set. Smoothing sets how fast the gain follows a step change: 0.5 is about half a
// millisecond, 0.8 one, 0.9 two, 0.95 four and 1 some twenty milliseconds. Hard gates sit
// around 0.7 .. 0.85, which keeps them tight without clicks. The filter's resonance is its gain
// at the cutoff (a band-pass at 4 lifts its centre by 12 dB), so it stays moderate.
std::vector<Preset> factorySet()
{
    const auto canon = levelsOf("x.xx .xx. x.xx x.x. x.xx .xx. xx.x xxx.");

    return {
        // 01 The classic sixteenth trance gate.
        Preset("trance gate", L::sixteenth, "x.xx .xx. x.xx .x.x").mono(),

        // 02 Straight eighth-note chop.
        Preset("eighth chop", L::sixteenth, "x.x. x.x. x.x. x.x.").mono().smoothing(0.75),

        // 03 Four on the floor: an eighth-long stab on every beat; the beats are locked, so
        //    generate and remix keep the floor.
        Preset("four-on-the-floor chop", L::sixteenth, "xx.. xx.. xx.. xx..")
            .locks("L... L... L... L...")
            .mono()
            .smoothing(0.85),

        // 04 Off-beat house gate with a little swing.
        Preset("off-beat gate", L::sixteenth, "..xx ..xx ..xx ..xx").swing(0.2).smoothing(0.85),

        // 05 Side-chain pump: ducks on every beat and swells back.
        Preset("side-chain pump", L::sixteenth, "158x 158x 158x 158x").flow().mono().smoothing(0.97),

        // 06 Tresillo 3-3-2, each hit two sixteenths long.
        Preset("tresillo", L::sixteenth, "xx.x x.xx xx.x x.xx"),

        // 07 Dotted eighths bouncing between the channels over two bars.
        Preset("dotted ping-pong", L::sixteenth, "xx.. ..xx .... xx.. ..xx .... xx.. ..x.")
            .right("...x x... .xx. ...x x... .xx. ...x x...")
            .smoothing(0.85)
            .wet(0.9),

        // 08 Half-time: long eighth-note chunks over two bars.
        Preset("half-time gate", L::eighth, "xxx. .xx. xxx. x.x.").smoothing(0.9),

        // 09 Slow quarter-note pulse for pads.
        Preset("quarter pulse", L::quarter, "x.xx x.x.").mono().smoothing(0.95),

        // 10 Triplet shuffle: first and last eighth triplet of every beat.
        Preset("triplet shuffle", L::eighthTriplet, "x.x x.x x.x x.x").mono(),

        // 11 Gallop in sixteenth triplets.
        Preset("triplet gallop", L::sixteenthTriplet, "xx. xx. xx. xx. xx. xx. xx. xx.").smoothing(0.7),

        // 12 Quarter triplets fading away over each half note.
        Preset("triplet fade", L::quarterTriplet, "x52 x52 x52 x73").flow().mono().smoothing(1.0).wet(0.9),

        // 13 Eighth triplets bouncing left, right, rest.
        Preset("triplet ping-pong", L::eighthTriplet, "x.. x.. x.. x..")
            .right(".x. .x. .x. .x.")
            .smoothing(0.85),

        // 14 Triplet gate ending the bar in a stutter roll.
        Preset("triplet stutter", L::sixteenthTriplet, "xx.x.x xx.x.x xx.x.x x.xxxx")
            .densities("...... ...... ...... ..3344")
            .densityBursts(3)
            .mono()
            .smoothing(0.75),

        // 15 Helicopter flutter in 32nd triplets, fading over every beat.
        Preset("triplet flutter", L::thirtySecondTriplet,
               "x.8.6.5.4.3. x.8.6.5.4.3. x.8.6.5.4.3. x.x.8.8.6.6.")
            .flow()
            .mono()
            .smoothing(0.85)
            .wet(0.85),

        // 16 Eighths that roll into the next bar; the downbeats are locked.
        Preset("stutter roll", L::sixteenth, "x.x. x.x. x.x. xxxx")
            .densities(".... .... .... 3344")
            .locks("L... L... L... ....")
            .densityBursts(3)
            .mono(),

        // 17 A different stutter on each channel; generate remixes it.
        Preset("stereo stutter", L::sixteenth, "x.xx x.x. x.xx x.xx")
            .densities("..3. .... ...4 ..2.")
            .right("xx.x .xx. xx.x .x.x", "3... ..4. .... .2..")
            .densityBursts(4)
            .remix()
            .smoothing(0.75),

        // 18 Glitchy 32nds with buzzing bursts.
        Preset("glitch 32nds", L::thirtySecond, "x.xx x..x x.x. xxx. x..x x.xx .x.x xx..")
            .densities("...3 .... ..4. .... 3... .... ...4 ....")
            .densityBursts(5)
            .mono()
            .smoothing(0.6),

        // 19 Eighth steps cut finer and finer: held, single, double and triple pulses. The
        //    channels run the ladder in opposite halves of the bar.
        Preset("density ladder", L::eighth, "xxxx xxxx xxxx xxxx")
            .densities("1122 3344 1122 3344")
            .right("xxxx xxxx xxxx xxxx", "3344 1122 3344 1122")
            .densityBursts(8),

        // 20 Two-bar volume swell: up, hold, down.
        Preset("two-bar swell", L::sixteenth, "1122 3344 5566 7788 99xx xxxx xx98 7531")
            .flow()
            .mono()
            .smoothing(1.0),

        // 21 Auto-pan: the channels swing in opposite phase once a bar.
        Preset("auto-pan", L::sixteenth, wave(16, 0.0, 0.2, 1.0))
            .right(wave(16, 0.5, 0.2, 1.0))
            .flow()
            .smoothing(0.98),

        // 22 Breathing pad: uneven, never silent levels, different on each side.
        Preset("breathing pad", L::eighth, "x639 5x27 8x46 3x59")
            .right("6x38 x4x7 59x2 x6x4")
            .flow()
            .smoothing(0.98)
            .wet(0.8),

        // 23 Long pump: ducks every half bar and climbs back.
        Preset("long pump", L::sixteenth, "1357 9xxx 1357 9xxx 1357 9xxx 1357 9xxx")
            .flow()
            .mono()
            .smoothing(0.97),

        // 24 Accented sixteenths with swing, like a hi-hat groove.
        Preset("swung accents", L::sixteenth, "x.5. x.57 x.5. x7x.").flow().swing(0.6),

        // 25 A rising ramp played back and forth: a triangle swell over two bars.
        Preset("triangle swell", L::sixteenth, ramp(16, 0.1, 1.0))
            .flow()
            .mono()
            .playing(KRMotion::pingPong)
            .smoothing(0.99),

        // 26 Rising ramps played backwards: a plucked decay on every beat.
        Preset("reverse pluck", L::sixteenth, "247x 247x 247x 247x")
            .flow()
            .mono()
            .playing(KRMotion::backward)
            .smoothing(0.9),

        // 27 Eighth-note ping-pong.
        Preset("ping-pong eighths", L::sixteenth, "xx.. xx.. xx.. xx..")
            .right("..xx ..xx ..xx ..xx")
            .smoothing(0.85)
            .wet(0.9),

        // 28 32nd-note ping-pong roll, growing over the bar.
        Preset("ping-pong roll", L::thirtySecond, "2.3. 4.5. 5.6. 7.8. 8.9. 9.x. x.x. x.x.")
            .right(".2.3 .4.5 .5.6 .7.8 .8.9 .9.x .x.x .x.x")
            .flow()
            .smoothing(0.85),

        // 29 A two-bar trance gate answered two sixteenths later on the right.
        Preset("stereo canon", L::sixteenth, canon).right(delayed(canon, 2)).remix(),

        // 30 Three against four: dotted eighths (3-3-3-3-4) left, quarters right.
        Preset("three against four", L::sixteenth, "x..x ..x. .x.. x...")
            .right("xx.. xx.. xx.. xx..")
            .smoothing(0.8),

        // 31 Trance gate through a warm low-pass.
        Preset("low-pass gate", L::sixteenth, "x.xx x.x. xx.x .xx. x.xx x.x. xx.x xxxx")
            .filtered(KRFilterType::lowPass, 1200.0f, 2.0f)
            .mono()
            .smoothing(0.75),

        // 32 Resonant band-pass chop with swing.
        Preset("band-pass chop", L::sixteenth, "x.x. xx.x .x.x x.x.")
            .filtered(KRFilterType::bandPass, 900.0f, 2.0f)
            .swing(0.3)
            .smoothing(0.7),

        // 33 Thin off-beat gate through a high-pass.
        Preset("high-pass off-beats", L::sixteenth, "..x. ..xx ..x. .xx.")
            .filtered(KRFilterType::highPass, 400.0f, 1.5f)
            .mono(),

        // 34 Swung half-time gate under a low-pass.
        Preset("low-pass half-time", L::eighth, "x.xx .x.x x.xx .xxx")
            .filtered(KRFilterType::lowPass, 2500.0f, 2.5f)
            .swing(0.5)
            .smoothing(0.85),

        // 35 Squelchy triplet gate through a resonant low-pass.
        Preset("acid triplets", L::eighthTriplet, "xx. x.x .xx x.x")
            .filtered(KRFilterType::lowPass, 800.0f, 4.0f)
            .mono()
            .smoothing(0.7),

        // 36 Band-pass stutter, bursts placed differently per channel.
        Preset("band-pass stutter", L::sixteenth, "x.x. x.xx x.x. xxxx")
            .densities(".... ...3 .... 2344")
            .right("x.x. x.xx x.x. xxxx", ".... 3... ..3. 4432")
            .filtered(KRFilterType::bandPass, 1800.0f, 2.5f)
            .densityBursts(4)
            .smoothing(0.75),

        // 37 Played backwards this two-bar pattern builds from quarters to eighths to
        //    sixteenths: the last steps sound first.
        Preset("reverse build", L::sixteenth, "xxxx .xxx .x.x .x.x ...x ...x ...x ...x")
            .playing(KRMotion::backward)
            .mono(),

        // 38 A bar of 64ths (held, 32nd stutter, sixteenths, mixed) played there and back.
        Preset("ping-pong buzz", L::sixtyFourth,
               "xxxxxxxx........ x.x.x.x.x.x.x.x. xxxx....xxxx.... x.x.x.x.xx..xx..")
            .playing(KRMotion::pingPong)
            .smoothing(0.7),

        // 39 Keeps remixing itself every four passes around four locked beats.
        Preset("endless remix", L::sixteenth, "x.xx x.x. x.xx x..x")
            .locks("L... L... L... L...")
            .remix()
            .infinity(4)
            .mono(),

        // 40 Riser: four beats over two bars that grow into a full gate within eight passes.
        Preset("grow riser", L::sixteenth, "x... .... x... .... x... .... x... ....")
            .grow(8)
            .generating(0.7)
            .mono()
            .smoothing(0.85),
    };
}

//==============================================================================
bool isTriplet(KRNoteLength length)
{
    const auto q = (int)length;
    return q >= 2 && q <= 10 && q % 2 == 0;
}

/** Refuses a preset whose strings do not fit together; returns the complaint or an empty string. */
juce::String check(const Preset& p)
{
    const auto n = (int)p.left.levels.size();

    if (n < 2 || n > 64)
        return "length " + juce::String(n) + " is outside 2..64";

    for (const auto* side : {&p.left, &p.rightSide})
    {
        if (side == &p.rightSide && p.channels != Channels::split)
            continue;

        if ((int)side->levels.size() != n)
            return "the right pattern is not as long as the left";
        if (side->densities.isNotEmpty() && side->densities.length() != n)
            return "a density string is not as long as its pattern";
        if (side->locks.isNotEmpty() && side->locks.length() != n)
            return "the lock string is not as long as the pattern";
        if (!side->densities.containsOnly(".1234"))
            return "unknown density character";
        if (!side->locks.containsOnly(".L"))
            return "unknown lock character";

        for (int i = 0; i < side->densities.length(); ++i)
            if (side->densities[i] > '1' && side->levels[(size_t)i] == 0.0)
                return "a silent step is given a density";

        for (auto level : side->levels)
        {
            if (level < 0.0 || level > 1.0)
                return "unknown level character";

            // Gate-mode patterns are drawn and generated fully on or off.
            if (!p.flowMode && level != 0.0 && level != 1.0)
                return "a gate-mode pattern holds an in-between level";
        }
    }

    // A straight pattern that does not divide the engine's 64-step cycle would be cut short.
    if (!isTriplet(p.length) && 64 % n != 0)
        return "a straight length should divide 64";

    return {};
}

/** The complexity at which a generated pattern mutes as many steps as this one is silent. */
double complexityFor(const Preset& p)
{
    if (p.complexity >= 0.0)
        return p.complexity;

    const auto n = (int)p.left.levels.size();
    int silent = 0;
    for (auto level : p.left.levels)
        silent += level == 0.0 ? 1 : 0;

    const auto c = 1.0 - juce::jmax(0, silent - 1) / (double)(n - 1);
    return juce::jlimit(0.1, 0.95, std::round(c * 20.0) / 20.0);
}

KRStep stepOf(const Side& side, int index)
{
    const auto n = (int)side.levels.size();
    const auto i = index % n;

    KRStep step;
    step.volume = side.levels[(size_t)i];
    step.density = (juce::uint8)(side.densities.isEmpty() ? 1 : juce::jmax(1, side.densities[i] - '0'));
    step.lock = side.locks.isNotEmpty() && side.locks[i] == 'L';

    return step;
}

/** Sets every stored setting and all 128 steps of a fresh sequencer through its own setters. */
void apply(const Preset& p, KRSequencer& s)
{
    const auto n = (juce::uint8)p.left.levels.size();

    // Step length first: a straight/triplet switch rescales the length and range.
    s.setQuantization(p.length, false);
    s.setNumOfSteps(n, false, false, false);
    s.setSequenceRange({(juce::uint8)0, (juce::uint8)(n - 1)}, false);

    s.setFlowMode(p.flowMode, false);
    s.setComplexity(complexityFor(p), false, false); // without muting the pattern below
    s.setRandomMode(p.randomMode, false);

    const auto& right = p.channels == Channels::split ? p.rightSide : p.left;
    for (int i = 0; i < 64; ++i)
    {
        s.setStep(true, (juce::uint8)i, stepOf(p.left, i), false);
        s.setStep(false, (juce::uint8)i, stepOf(right, i), false);
    }

    s.setStereoSequencerActive(p.channels != Channels::mono, false);
    s.setLinkSequencersActive(p.channels == Channels::linked, false);
    s.setLockStepsActive(false, false);
    s.setBypassActive(false, false);

    s.setShuffle(p.shuffle, false);
    s.setSmooth(p.smooth, false);
    s.setDryWet(p.dryWet, false);
    s.setMotion(p.motion, false);

    s.setDensityEnabled(true, false);
    s.setDensityCounter(p.densityCount, false);

    s.setFilterActive(p.filter.frequency > 0.0f, false);
    if (p.filter.frequency > 0.0f)
    {
        s.setFilterType(p.filter.type, false);
        s.setFilterFrequency(p.filter.frequency, false);
        s.setFilterResonance(p.filter.resonance, false);
    }

    s.setInfinitySteps((juce::uint8)juce::jmax(1, p.infinityPasses), false);
    s.setInfinityActive(p.infinityPasses > 0, false);
    s.setDisGrowStepsSize((juce::uint8)juce::jmax(1, p.growPasses), false);
    s.setDisintegrationActive(false, false);
    s.setGrowActive(p.growPasses > 0, false);
}

/** The preset document as the library writes one, in the form the factory set ships in. */
std::unique_ptr<juce::XmlElement> presetDocument(KRManager& manager, const juce::String& name)
{
    auto root = std::make_unique<juce::XmlElement>(KRGlobal::presetXmlTag);
    root->setAttribute("plugin-version", shippedVersion);
    root->setAttribute("name", name);
    root->setAttribute("favorite", 0);
    manager.saveStateToXml(root.get(), true);
    root->setAttribute("pv", shippedVersion);

    // Factory presets carry no MIDI-output settings, so loading one leaves the user's MIDI
    // output as it is; the always-empty MIDI-mappings child goes with them.
    for (auto* tag : {"midiMappings", "midiOut"})
        if (auto* child = root->getChildByName(tag))
            root->removeChildElement(child, true);

    return root;
}

int run(const juce::File& folder)
{
    const auto presets = factorySet();

    if (presets.size() != 40)
    {
        std::cerr << "the factory set must hold 40 presets, not " << presets.size() << "\n";
        return 1;
    }

    if (!folder.isDirectory() && folder.createDirectory().failed())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        const auto name = "OSNL2 Preset " + juce::String((int)i + 1).paddedLeft('0', 2);

        if (const auto complaint = check(preset); complaint.isNotEmpty())
        {
            std::cerr << name << " (" << preset.character << "): " << complaint << "\n";
            return 1;
        }

        // A fresh instance per preset, so no setting leaks from one preset into the next.
        KRProcessor processor;
        apply(preset, *processor.manager.sequencer);

        auto document = presetDocument(processor.manager, name);
        auto file = folder.getChildFile(name + "." + KRGlobal::presetFileExtension);

        if (!KRLibraryManager::saveXmlInFile(file, document))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        std::cout << name << "  " << juce::String(file.getSize()).paddedLeft(' ', 6) << " bytes  "
                  << preset.character << "\n";
    }

    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    const juce::String target =
        argc > 1 ? juce::String(argv[1]) : juce::String(OSTINEL_FACTORY_PRESETS_FOLDER);

    if (target.isEmpty() || argc > 2)
    {
        std::cerr << "usage: ostinel_make_factory_presets [output folder]\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(target);

    // Building an instance creates the library's folders and its "INIT" preset below the home
    // folder; a scratch home keeps the real one untouched.
    auto scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getNonexistentChildFile("ostinel-factory-presets", "", false);
    scratch.createDirectory();
    setenv("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    for (auto* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR", "XDG_DOCUMENTS_DIR"})
        unsetenv(name);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = run(folder);
    }

    juce::DeletedAtShutdown::deleteAll();
    scratch.deleteRecursively();
    return result;
}
