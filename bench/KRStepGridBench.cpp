// Cost of the step grids on the message thread, as the stereo page of a 1067 x 800 editor holds
// them: two 64-step grids of 970 x 183 drawn by JUCE's software renderer.
//
// fullPaint:       both grids painted whole, every step locked at density 4 in range, with a
//                  playing column (the heaviest picture the grids can show).
// playingTick:     one 16 ms tick of both grids while the transport plays: each polls the engine
//                  and repaints its old and new playing column; the repainted regions are painted
//                  as a window would paint them.
// undoRefresh:     one undo of a pattern change with both grids listening: the history restores
//                  128 steps one by one, each announced as a whole-sequence update. The page is
//                  not in a window (JUCE opens none on a display without a window manager), so
//                  the repaints stop at the page.

#include "KRBenchMain.h"
#include "core/KRManager.h"
#include "core/KRProcessor.h"
#include "engine/KRSequencer.h"
#include "ui/panels/KRSlidersSequencer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int gridWidth = 970;
constexpr int gridHeight = 183;

/** Two grids stacked as on the stereo page, in a parent that stands for the page. */
struct Scene
{
    Scene()
    {
        sequencer.setStereoSequencerActive(true, false);
        sequencer.setNumOfSteps(64, false, true, false);
        sequencer.setSequenceRange({0, 63}, false);

        page.setSize(gridWidth, 2 * gridHeight);
        page.addAndMakeVisible(*left);
        page.addAndMakeVisible(*right);
        left->setBounds(0, 0, gridWidth, gridHeight);
        right->setBounds(0, gridHeight, gridWidth, gridHeight);
    }

    void fillSteps(bool locked, juce::Random& random)
    {
        sequencer.reset();
        for (juce::uint8 i = 0; i < 64; ++i)
            for (bool isLeft : {true, false})
                sequencer.setStep(isLeft, i,
                                  {locked, locked ? 1.0 : random.nextDouble(),
                                   (juce::uint8)(locked ? 4 : 1 + random.nextInt(4))},
                                  false);
        sequencer.listeners.call([](KRSequencer::Listener& l) { l.sequencesWereUpdated(); });
    }

    void tick()
    {
        left->timerCallback();
        right->timerCallback();
    }

    KRProcessor processor;
    KRSequencer& sequencer = *processor.manager.sequencer;
    juce::Component page;
    std::unique_ptr<KRSlidersSequencer> left = std::make_unique<KRSlidersSequencer>(true, processor.manager);
    std::unique_ptr<KRSlidersSequencer> right =
        std::make_unique<KRSlidersSequencer>(false, processor.manager);
};

juce::Image canvas()
{
    return juce::Image(juce::Image::RGB, gridWidth, 2 * gridHeight, true, juce::SoftwareImageType());
}

void fullPaint(benchmark::State& state)
{
    Scene scene;
    juce::Random random(1);
    scene.fillSteps(true, random);
    scene.sequencer.currentStep = 20;
    scene.tick();

    // The first paint builds the process's images and fonts; it is not what is measured.
    auto image = canvas();
    {
        juce::Graphics g(image);
        scene.page.paintEntireComponent(g, false);
    }

    for (auto _ : state)
    {
        juce::Graphics g(image);
        scene.page.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(5, 5));
    }
}

void playingTick(benchmark::State& state)
{
    Scene scene;
    juce::Random random(1);
    scene.fillSteps(true, random);
    scene.tick();

    auto image = canvas();
    {
        juce::Graphics g(image);
        scene.page.paintEntireComponent(g, false);
    }
    int step = 0;

    // The regions a tick repaints: the previous and the new playing column of each grid, four
    // pixels wider on each side.
    auto column = [&scene](KRSlidersSequencer& grid, int s)
    {
        const auto area =
            grid.getStepSlider(s).getBounds().expanded(4, 0).getIntersection(grid.getLocalBounds());
        return area + grid.getPosition();
    };

    for (auto _ : state)
    {
        const int previous = step;
        step = (step + 1) % 64;
        scene.sequencer.currentStep = step;
        scene.tick();

        juce::RectangleList<int> dirty;
        for (auto* grid : {scene.left.get(), scene.right.get()})
        {
            dirty.add(column(*grid, previous));
            dirty.add(column(*grid, step));
        }

        juce::Graphics g(image);
        g.reduceClipRegion(dirty);
        scene.page.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(5, 5));
    }
}

void undoRefresh(benchmark::State& state)
{
    Scene scene;
    auto& history = scene.processor.manager.actionManager;
    juce::Random random(3);

    // Two patterns that differ in every step, one undo step apart.
    scene.fillSteps(false, random);
    history.startAction();
    scene.fillSteps(false, random);
    history.endAction();

    for (auto _ : state)
    {
        history.undo();

        state.PauseTiming();
        history.redo();
        state.ResumeTiming();
    }
}

BENCHMARK(fullPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(playingTick)->Unit(benchmark::kMillisecond);
BENCHMARK(undoRefresh)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return runOstinelBenchmarks(argc, argv);
}
