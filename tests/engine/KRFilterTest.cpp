/*
 * Tests KRFilter, a state-variable filter with gliding cutoff, resonance and in/out switch,
 * against PlainFilter, a reference built from JUCE's StateVariableTPTFilter and DryWetMixer that
 * runs 16 samples at a time; the outputs must match bit for bit. Further tests check glide
 * lengths, the limits applied to settings, resting after a switch-out, and blocks with more
 * channels than prepared. The KRFilterSetters tests check the sequencer's filter setters, which
 * store, notify and push to the host. The thread tests run blocks on a separate audio thread while
 * setters run on other threads, checking that blocks never wait and that the last setting wins.
 */
#include "core/KRProcessor.h"
#include "engine/KRFilter.h"
#include "engine/KRSequencer.h"
#include "support/KRAudioTestHelpers.h"
#include "support/KRAudioThreadRunner.h"
#include "support/KRHostPushLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Fills each channel with uniform values in [-1, 1) from a seeded juce::Random, so equal seeds
// give equal buffers and both filters can be fed the same input.
juce::AudioBuffer<float> noise(int channels, int numSamples, juce::int64 seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

/** The setters only store the settings: the glides take them at the start of the next block. A
    block of no samples does just that. */
void startNextBlock(KRFilter& filter)
{
    juce::AudioBuffer<float> none(2, 0);
    filter.processBlock(none);
}

/** The filter stage written the plain way, with JUCE's own objects: every sub-block goes through
    the filter's process() and the mixer, and every value is handed over each time. */
struct PlainFilter
{
    // The state-variable filter the reference runs in place on each sub-block.
    juce::dsp::StateVariableTPTFilter<float> svf;
    juce::dsp::DryWetMixer<float> mixer;
    // Cutoff glides multiplicatively, while resonance and the in/out mix glide linearly.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> frequency;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> resonance, mix;
    juce::dsp::StateVariableTPTFilterType type = juce::dsp::StateVariableTPTFilterType::lowpass;

    PlainFilter(double rate, int channels, float f, float q, bool active)
    {
        const juce::dsp::ProcessSpec spec{rate, 512, (juce::uint32)channels};
        svf.prepare(spec);
        // Single-precision 0.005f gives floor(48000 × 0.005f) = 239 rather than 240; the
        // glide-length test lists the same figures.
        const auto ramp = (int)std::floor(rate * (double)0.005f);
        frequency.reset(ramp);
        frequency.setCurrentAndTargetValue(f);
        resonance.reset(ramp);
        resonance.setCurrentAndTargetValue(q);
        mix.reset(ramp);
        mix.setCurrentAndTargetValue(active ? 1.0f : 0.0f);
        // The wet proportion is set before prepare, so prepare starts the crossfade at the
        // switch's level instead of gliding in to it.
        mixer.setWetMixProportion(mix.getCurrentValue());
        mixer.prepare(spec);
    }

    void process(juce::AudioBuffer<float>& buffer)
    {
        // Splits the buffer into 16-sample sub-blocks, with a shorter one at the end; 37 samples
        // run as 16, 16 and 5.
        for (int start = 0; start < buffer.getNumSamples(); start += 16)
        {
            const auto length = juce::jmin(16, buffer.getNumSamples() - start);
            auto block = juce::dsp::AudioBlock<float>(buffer).getSubBlock((size_t)start, (size_t)length);
            // The dry copy is taken before the filter overwrites the block in place.
            mixer.pushDrySamples(block);
            // Each value is read before its glide skips the sub-block's length, so every sub-block
            // uses the value from its own start.
            mixer.setWetMixProportion(mix.getCurrentValue());
            mix.skip(length);
            svf.setCutoffFrequency(frequency.getCurrentValue());
            frequency.skip(length);
            svf.setResonance(resonance.getCurrentValue());
            resonance.skip(length);
            svf.setType(type);
            svf.process(juce::dsp::ProcessContextReplacing<float>(block));
            mixer.mixWetSamples(block);
        }
    }
};
} // namespace

//==============================================================================
TEST(KRFilter, GlidesLastFloorOfRateTimesFiveMillisecondsInSinglePrecision)
{
    // Pairs of sample rate and glide length in samples: floor(rate × 0.005f), e.g. 44100 gives 220
    // and 96000 gives 479.
    const std::vector<std::pair<double, int>> cases{
        {44100.0, 220}, {48000.0, 239}, {88200.0, 440}, {96000.0, 479}, {192000.0, 959}};

    for (const auto& [rate, ramp] : cases)
    {
        SCOPED_TRACE(rate);
        KRFilter filter;
        filter.prepare(rate, 512, 2);
        filter.setActive(true);

        // The glide advances by exactly the samples processed, whatever the sub-block split.
        auto buffer = noise(2, ramp - 1, 1);
        // Processing one sample less than the glide leaves it one step short of its end.
        filter.processBlock(buffer);
        EXPECT_TRUE(filter.smoothedMix.isSmoothing());

        auto last = noise(2, 1, 2);
        filter.processBlock(last);
        EXPECT_FALSE(filter.smoothedMix.isSmoothing());
        // The glide lands exactly on 1.0, not merely close to it.
        EXPECT_EQ(filter.smoothedMix.getCurrentValue(), 1.0f);
    }
}

TEST(KRFilter, MatchesJuceFilterAndMixerRunSixteenSamplesAtATime)
{
    // Cutoff, resonance and the switch all glide while blocks of awkward lengths run through:
    // any slip in the sub-block split, the hand-over of values or the channel interleaving shows
    // up as a different bit.
    for (const auto type : {KRFilterType::lowPass, KRFilterType::bandPass, KRFilterType::highPass})
    {
        for (const int channels : {1, 2})
        {
            SCOPED_TRACE(juce::String((int)type) + " / " + juce::String(channels));

            KRFilter filter;
            // Settings given before prepare must already be in place when prepare runs.
            filter.setFrequency(3000.0f);
            filter.setResonance(2.0f);
            filter.setType(type);
            filter.prepare(48000.0, 512, channels);

            // The reference starts switched out, as the filter does when setActive has not been
            // called.
            PlainFilter plain(48000.0, channels, 3000.0f, 2.0f, false);
            // The cast goes through int, so the test depends on KRFilterType's values lining up
            // with JUCE's lowpass, bandpass and highpass.
            plain.type = (juce::dsp::StateVariableTPTFilterType)(int)type;

            int seed = 10;
            // Most lengths leave a short last sub-block, and 300 and 511 are longer than one
            // sub-block can hold.
            for (const int length : {37, 16, 5, 300, 1, 64, 511})
            {
                if (length == 16)
                {
                    // Switched out since prepare, the filter has not run: it starts from rest.
                    filter.setActive(true);
                    // The filter has not run since prepare, so the reference's filter state is
                    // reset to match.
                    plain.svf.reset();
                    plain.mix.setTargetValue(1.0f);
                    filter.setFrequency(200.0f);
                    plain.frequency.setTargetValue(200.0f);
                }
                if (length == 300)
                {
                    filter.setResonance(9.0f);
                    plain.resonance.setTargetValue(9.0f);
                }

                auto ours = noise(channels, length, seed++);
                auto theirs = ours;
                filter.processBlock(ours);
                plain.process(theirs);
                // sameBits compares the two buffers exactly, so any rounding difference fails the
                // test.
                ASSERT_TRUE(sameBits(ours, theirs)) << "block of " << length;
            }
        }
    }
}

TEST(KRFilter, SwitchedOutItRestsOnceItsCrossfadesEndAndStartsFromRestWhenSwitchedIn)
{
    KRFilter filter;
    filter.setFrequency(800.0f);
    filter.setResonance(4.0f);
    filter.setActive(true);
    filter.prepare(48000.0, 512, 2);
    PlainFilter plain(48000.0, 2, 800.0f, 4.0f, true);

    int seed = 40;
    auto run = [&](int length)
    {
        auto ours = noise(2, length, seed++);
        auto theirs = ours;
        filter.processBlock(ours);
        plain.process(theirs);
        return std::pair{ours, theirs};
    };

    // Four full 512-sample blocks while switched in, matching before anything changes.
    for (int b = 0; b < 4; ++b)
    {
        const auto [ours, theirs] = run(512);
        ASSERT_TRUE(sameBits(ours, theirs)) << b;
    }

    // Out: the switch glides for 239 samples, the crossfade for 50 ms after its last step.
    filter.setActive(false);
    plain.mix.setTargetValue(0.0f);
    int passed = 0;
    while (filter.isRunning())
    {
        const auto [ours, theirs] = run(100);
        ASSERT_TRUE(sameBits(ours, theirs)) << passed;
        passed += 100;
        // The cap is 239 + 2400 + 200 = 2839 samples, so a filter that never comes to rest fails
        // the test instead of looping for ever.
        ASSERT_LT(passed, 239 + 2400 + 200);
    }
    // At least 2623 samples must have run, which allows the crossfade's end to fall on a 16-sample
    // boundary.
    EXPECT_GE(passed, 239 + 2400 - 16);

    {
        auto ours = noise(2, 300, 99);
        const auto input = ours;
        filter.processBlock(ours);
        EXPECT_TRUE(sameBits(ours, input)) << "a resting filter passes the block as it came";
        // The reference runs the same 300 samples so that its glides and state stay in step with
        // the filter.
        plain.process(ours);
    }

    // In again: from rest, sample for sample what the JUCE objects give from a reset filter; the
    // filter that kept running all along sounds different.
    filter.setActive(true);
    plain.mix.setTargetValue(1.0f);
    // The copy keeps the state of a filter that never stopped, for the contrast checked in the
    // first block.
    auto kept = plain;
    plain.svf.reset();
    for (int b = 0; b < 8; ++b)
    {
        auto ours = noise(2, 333, 200 + b);
        auto fromRest = ours, fromKept = ours;
        filter.processBlock(ours);
        plain.process(fromRest);
        kept.process(fromKept);
        ASSERT_TRUE(sameBits(ours, fromRest)) << b;
        if (b == 0)
        {
            // Only the first block is checked for a difference.
            EXPECT_FALSE(sameBits(ours, fromKept));
        }
    }
}

TEST(KRFilter, HandsTheFilterNewValuesOnlyAtSixteenSampleBoundaries)
{
    KRFilter filter;
    filter.setFrequency(1000.0f);
    filter.setActive(true);
    filter.prepare(44100.0, 512, 2);
    filter.setFrequency(5000.0f);

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> expected;
    // 220 steps is floor(44100 × 0.005f), as in the glide-length test.
    expected.reset(220);
    expected.setCurrentAndTargetValue(1000.0f);
    expected.setTargetValue(5000.0f);

    // 37 samples run as 16, 16 and 5: the last cutoff handed over is the glide after 32 samples.
    auto buffer = noise(2, 37, 3);
    filter.processBlock(buffer);
    expected.skip(16);
    expected.skip(16);
    // 37 samples run as 16, 16 and 5, so the cutoff in use is the one handed over at the start of
    // the third sub-block.
    EXPECT_EQ(filter.getCutoffInUse(), expected.getCurrentValue());
    expected.skip(5);
    // The glide itself has moved on by all 37 samples.
    EXPECT_EQ(filter.smoothedFrequency.getCurrentValue(), expected.getCurrentValue());
}

TEST(KRFilter, LimitsWhatTheFilterIsGivenButKeepsWhatWasSet)
{
    KRFilter filter;
    filter.prepare(44100.0, 512, 2);

    filter.setFrequency(25000.0f);
    startNextBlock(filter);
    EXPECT_EQ(filter.frequency, 25000.0f);
    // The stored 25000 is kept, but the glide aims at 44100 × highestCutoffRatio.
    EXPECT_EQ(filter.smoothedFrequency.getTargetValue(), 44100.0f * KRFilter::highestCutoffRatio);

    filter.setFrequency(10.0f);
    startNextBlock(filter);
    EXPECT_EQ(filter.frequency, 10.0f);
    // The lower limit on cutoff is 20 Hz.
    EXPECT_EQ(filter.smoothedFrequency.getTargetValue(), 20.0f);

    filter.setResonance(0.5f);
    startNextBlock(filter);
    EXPECT_EQ(filter.resonance, 0.5f);
    // Resonance below 1.0 is raised to 1.0 before the glide takes it.
    EXPECT_EQ(filter.smoothedResonance.getTargetValue(), 1.0f);

    // Not a number is kept as set but never reaches the filter, whose state it would ruin.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    filter.setResonance(nan);
    startNextBlock(filter);
    EXPECT_TRUE(std::isnan(filter.resonance.load()));
    // After a NaN the resonance target still reads 1.0, as it did before.
    EXPECT_EQ(filter.smoothedResonance.getTargetValue(), 1.0f);
    filter.setFrequency(nan);
    startNextBlock(filter);
    EXPECT_EQ(filter.smoothedFrequency.getTargetValue(), 20.0f);
    filter.setActive(true);
    filter.prepare(44100.0, 512, 2);
    // Even with a stored NaN resonance, prepare starts the glide at 1.0 and the output stays
    // finite.
    EXPECT_EQ(filter.smoothedResonance.getCurrentValue(), 1.0f);
    auto buffer = noise(2, 512, 6);
    filter.processBlock(buffer);
    EXPECT_TRUE(std::isfinite(buffer.getMagnitude(0, 512)));
    filter.setResonance(0.5f);
    filter.setActive(false);

    // A later prepare snaps every glide to the limited settings.
    filter.setFrequency(25000.0f);
    // The stored 25000 is limited against the new rate, 48000 × highestCutoffRatio, and the glide
    // starts there without smoothing.
    filter.prepare(48000.0, 512, 2);
    EXPECT_FALSE(filter.smoothedFrequency.isSmoothing());
    EXPECT_EQ(filter.smoothedFrequency.getCurrentValue(), 48000.0f * KRFilter::highestCutoffRatio);
}

TEST(KRFilter, StaysBoundedAtTheHighestCutoffForEveryResonance)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        for (const auto type : {KRFilterType::lowPass, KRFilterType::bandPass, KRFilterType::highPass})
        {
            for (int resonance = 1; resonance <= 15; ++resonance)
            {
                SCOPED_TRACE(juce::String(rate) + " Hz, type " + juce::String((int)type) + ", resonance " +
                             juce::String(resonance));

                KRFilter filter;
                filter.setFrequency(20001.0f);
                filter.setResonance((float)resonance);
                filter.setType(type);
                filter.setActive(true);
                filter.prepare(rate, 512, 2);
                // 1e6 is far above any limit, so the filter runs at its highest cutoff for the
                // whole test.
                filter.setFrequency(1.0e6f); // whatever is asked, the filter sits at its limit

                float peak = 0.0f;
                // rate / 512 blocks make about one second of noise.
                for (int block = 0; block < (int)rate / 512; ++block)
                {
                    auto buffer = noise(2, 512, block);
                    filter.processBlock(buffer);
                    peak = juce::jmax(peak, buffer.getMagnitude(0, 512));
                }
                EXPECT_TRUE(std::isfinite(peak));
                // Input stays within [-1, 1), so a peak of 100 or more would mean the filter had
                // run away.
                EXPECT_LT(peak, 100.0f);
            }
        }
    }
}

TEST(KRFilter, SwitchedOutItPassesTheSignalUnchangedFromTheFirstSampleAfterPrepare)
{
    // The crossfade must start where the switch stands, not glide in from fully filtered.
    KRFilter filter;
    // Never switched in, and reused across two prepares at different rates.
    filter.setFrequency(200.0f);
    for (const double rate : {44100.0, 96000.0})
    {
        filter.prepare(rate, 512, 2);
        const auto input = noise(2, 512, 5);
        auto buffer = input;
        filter.processBlock(buffer);
        EXPECT_TRUE(sameBits(buffer, input)) << rate;
    }
}

TEST(KRFilter, PassesChannelsItWasNotPreparedForAndEverythingBeforePrepare)
{
    KRFilter unprepared;
    // Switched in but never prepared, it still returns the input unchanged.
    unprepared.setActive(true);
    auto input = noise(2, 64, 4);
    auto buffer = input;
    unprepared.processBlock(buffer);
    EXPECT_TRUE(sameBits(buffer, input));

    KRFilter mono;
    mono.setFrequency(200.0f);
    mono.setActive(true);
    mono.prepare(48000.0, 64, 1);
    buffer = input;
    mono.processBlock(buffer);
    EXPECT_EQ(std::memcmp(buffer.getReadPointer(1), input.getReadPointer(1), sizeof(float) * 64), 0);
    // Prepared for one channel and given two, the filter leaves channel 1 untouched and filters
    // channel 0.
    EXPECT_NE(std::memcmp(buffer.getReadPointer(0), input.getReadPointer(0), sizeof(float) * 64), 0);
}

//==============================================================================
namespace
{
// Records each filter notification as text, with values to one decimal place, in arrival order.
struct FilterNotifications : KRSequencer::Listener
{
    void filterFrequencyChanged(float f) override { log.add("frequency " + juce::String(f, 1)); }
    void filterResonanceChanged(float r) override { log.add("resonance " + juce::String(r, 1)); }
    void filterTypeChanged(KRFilterType t) override { log.add("type " + juce::String((int)t)); }
    void filterActiveChanged(bool a) override { log.add("active " + juce::String((int)a)); }
    juce::StringArray log;
};

class KRFilterSetters : public ::testing::Test
{
protected:
    KRFilterSetters()
    {
        processor.prepareToPlay(44100.0, 512);
        sequencer.listeners.add(&notifications);
    }

    ~KRFilterSetters() override { sequencer.listeners.remove(&notifications); }

    KRProcessor processor;
    KRSequencer& sequencer = *processor.manager.sequencer;
    FilterNotifications notifications;
    // Declared after processor, so it is built around a processor that already exists.
    KRHostPushLog host{processor};
};
} // namespace

TEST_F(KRFilterSetters, StoreAsGivenPushNormalisedAndHandTheFilterItsLimits)
{
    struct Case
    {
        std::function<void()> set;
        std::function<bool()> stored;
        juce::String notification;
        int hostIndex;
        float pushed;
    };

    // Each case gives a setter, a check of the stored value, the expected notification, a host
    // parameter index and the normalised value pushed. Out-of-range settings push 0 or 1, while
    // the stored value stays as given.
    const std::vector<Case> cases{
        {[&] { sequencer.setFilterFrequency(25000.0f, false); },
         [&] { return sequencer.filterFrequency == 25000.0f; }, "frequency 25000.0", 16, 1.0f},
        {[&] { sequencer.setFilterFrequency(10.0f, false); },
         [&] { return sequencer.filterFrequency == 10.0f; }, "frequency 10.0", 16, 0.0f},
        {[&] { sequencer.setFilterFrequency(10010.5f, false); },
         [&] { return sequencer.filterFrequency == 10010.5f; }, "frequency 10010.5", 16, 0.5f},
        {[&] { sequencer.setFilterResonance(0.5f, false); },
         [&] { return sequencer.filterResonance == 0.5f; }, "resonance 0.5", 17, 0.0f},
        {[&] { sequencer.setFilterResonance(8.0f, false); },
         [&] { return sequencer.filterResonance == 8.0f; }, "resonance 8.0", 17, 0.5f},
        {[&] { sequencer.setFilterType(KRFilterType::highPass, false); },
         [&] { return sequencer.filterType == KRFilterType::highPass; }, "type 2", 19, 1.0f},
        {[&] { sequencer.setFilterType(KRFilterType::bandPass, false); },
         [&] { return sequencer.filterType == KRFilterType::bandPass; }, "type 1", 19, 0.5f},
        {[&] { sequencer.setFilterActive(true, false); }, [&] { return sequencer.filterActive.load(); },
         "active 1", 18, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.notification);
        notifications.log.clear();
        host.pushes.clear();

        c.set();
        // The sequencer stores the value as given, even beyond the filter's limits.
        EXPECT_TRUE(c.stored());
        EXPECT_EQ(notifications.log, juce::StringArray(c.notification));
        ASSERT_EQ(host.pushes.size(), 1u);
        EXPECT_EQ(host.pushes[0].first, c.hostIndex);
        EXPECT_FLOAT_EQ(host.pushes[0].second, c.pushed);

        // The same value again does nothing at all.
        c.set();
        EXPECT_EQ(notifications.log.size(), 1);
        EXPECT_EQ(host.pushes.size(), 1u);
    }

    auto& filter = *sequencer.filter;
    // The setters only stored their values, so one empty block passes them on to the filter's
    // glides.
    startNextBlock(filter);
    EXPECT_EQ(filter.frequency, 10010.5f);
    // 10010.5 lies within the limits, so the glide's target is the value exactly.
    EXPECT_EQ(filter.smoothedFrequency.getTargetValue(), 10010.5f);
    EXPECT_EQ(filter.resonance, 8.0f);
    EXPECT_EQ(filter.type, KRFilterType::bandPass);
    EXPECT_TRUE(filter.active);
    EXPECT_EQ(filter.smoothedMix.getTargetValue(), 1.0f);
}

TEST_F(KRFilterSetters, ChangesFromTheHostAreNotPushedBack)
{
    // The true argument marks each change as coming from the host.
    sequencer.setFilterFrequency(500.0f, true);
    sequencer.setFilterResonance(3.0f, true);
    sequencer.setFilterType(KRFilterType::highPass, true);
    sequencer.setFilterActive(true, true);

    // All four changes are still notified to listeners, even though none is pushed back.
    EXPECT_EQ(notifications.log.size(), 4);
    EXPECT_TRUE(host.pushes.empty());
    startNextBlock(*sequencer.filter);
    EXPECT_EQ(sequencer.filter->smoothedFrequency.getTargetValue(), 500.0f);
}

//==============================================================================
// The audio thread never waits for a filter setter on another thread: a setter stores its
// setting and counts the change, and a block takes what it finds counted. Each block here must
// return while a setter is stopped or busy; the wait for a block has a generous cap only so that
// a block that waited fails the test instead of hanging it.
namespace
{
/** An instance whose blocks run on a thread of their own, as a host's audio thread runs them,
    with the filter switched in. */
struct FilterOnTheAudioThread
{
    // Prepares the processor and sets the filter before the runner is constructed; the runner is
    // the last member, so it starts after this has run.
    static KRProcessor& prepared(KRProcessor& p)
    {
        p.prepareToPlay(48000.0, 64);
        auto& f = *p.manager.sequencer->filter;
        f.setFrequency(1000.0f);
        f.setActive(true);
        return p;
    }

    KRProcessor processor;
    KRFilter& filter = *processor.manager.sequencer->filter;
    KRAudioThreadRunner audio{prepared(processor)}; // has run a block, which took the settings
};
} // namespace

TEST(KRFilterThreads, ABlockRunsPastASetterStoppedBeforeItsCountAndTakesTheSettingOnceCounted)
{
    FilterOnTheAudioThread instance;
    auto& filter = instance.filter;
    ASSERT_EQ(filter.smoothedFrequency.getTargetValue(), 1000.0f);

    // A setter on another thread that has stored its cutoff and is stopped before it counts it.
    juce::WaitableEvent stored, resume;
    std::thread setter(
        [&]
        {
            // Stores the cutoff directly without counting the change, as a setter paused between
            // those two steps would leave it.
            filter.frequency.store(300.0f);
            stored.signal();
            resume.wait();
            // The full setter then counts the change, which the next block must take.
            filter.setFrequency(300.0f);
        });
    stored.wait();

    for (int b = 0; b < 3; ++b)
    {
        // block() returns false when a block does not finish within the cap.
        ASSERT_TRUE(instance.audio.block()) << "a block waited for the setter";
        EXPECT_EQ(filter.smoothedFrequency.getTargetValue(), 1000.0f) << "a block took an uncounted setting";
    }

    resume.signal();
    setter.join();
    ASSERT_TRUE(instance.audio.block());
    EXPECT_EQ(filter.smoothedFrequency.getTargetValue(), 300.0f);
}

TEST(KRFilterThreads, SettersHammeredFromTwoThreadsWhileBlocksRunLeaveTheLastSetting)
{
    FilterOnTheAudioThread instance;
    auto& filter = instance.filter;

    std::atomic<bool> stop{false};
    std::vector<std::thread> setters;
    const auto endSetters = [&]
    {
        // Tells both setter threads to stop and joins them; it is safe to call twice because only
        // joinable threads are joined.
        stop = true;
        for (auto& t : setters)
            if (t.joinable())
                t.join();
    };
    struct EndAtTheLatest
    {
        std::function<void()> end;
        // The destructor ends the setters even when an ASSERT leaves the test early, so no running
        // thread outlives the objects it uses.
        ~EndAtTheLatest() { end(); }
    } endAtTheLatest{endSetters};

    for (int seed : {0, 1})
        setters.emplace_back(
            [&, seed]
            {
                // The thread seeded 0 takes even n and the one seeded 1 takes odd n; each value is
                // derived from n, so both keep changing every setting.
                for (int n = seed; !stop; n += 2)
                {
                    filter.setFrequency(n % 4 < 2 ? 200.0f : 9000.0f);
                    filter.setResonance(1.0f + (float)(n % 15));
                    filter.setType((KRFilterType)(n % 3));
                    filter.setActive(n % 5 != 0);
                }
            });

    // Learned functions and host values set the filter on the audio thread too.
    bool finite = true;
    for (int b = 0; b < 1000; ++b)
        ASSERT_TRUE(instance.audio.run(
            [&]
            {
                // Sets the cutoff on the audio thread itself, just before the block, as learned
                // functions and host values do.
                filter.setFrequency(b % 2 == 0 ? 500.0f : 5000.0f);
                auto buffer = noise(2, 64, b);
                filter.processBlock(buffer);
                finite = finite && std::isfinite(buffer.getMagnitude(0, 64));
            }))
            << b;

    EXPECT_TRUE(finite);

    // Stops the setter threads so that only the two settings below decide the final state.
    endSetters();

    // Two settings of each value, one thread after the other: the later one stands.
    const auto setAllOnAThreadOfItsOwn = [&](float frequency, float resonance, KRFilterType type, bool active)
    {
        // The thread is joined before the next call, so the second group of settings comes
        // strictly after the first.
        std::thread(
            [&]
            {
                filter.setFrequency(frequency);
                filter.setResonance(resonance);
                filter.setType(type);
                filter.setActive(active);
            })
            .join();
    };
    setAllOnAThreadOfItsOwn(300.0f, 2.0f, KRFilterType::highPass, true);
    setAllOnAThreadOfItsOwn(700.0f, 5.0f, KRFilterType::bandPass, false);

    ASSERT_TRUE(instance.audio.block());
    EXPECT_EQ(filter.smoothedFrequency.getTargetValue(), 700.0f);
    EXPECT_EQ(filter.smoothedResonance.getTargetValue(), 5.0f);
    // Active false sets the mix target to 0.
    EXPECT_EQ(filter.smoothedMix.getTargetValue(), 0.0f);
    // getTypeInUse reports the type the block actually handed to the filter.
    EXPECT_EQ(filter.getTypeInUse(), KRFilterType::bandPass);
}
