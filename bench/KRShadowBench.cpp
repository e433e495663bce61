// Cost of the soft shadows the pages paint: the blur alone per pixel, and a repaint of an
// unchanged shadow (which only draws the cached mask) against JUCE's own drop shadow, which
// renders and blurs its shape again on every paint.

#include "krk/krk_Blur.h"
#include "krk/krk_DropShadow.h"

#include <benchmark/benchmark.h>

namespace
{
void blur(benchmark::State& state)
{
    const auto radius = (unsigned)state.range(0);
    juce::Image image(juce::Image::SingleChannel, 400, 300, true);
    juce::Graphics(image).fillRect(100, 80, 200, 140);

    for (auto _ : state)
        krk::applyBlurBW(image, radius);

    state.counters["ns/pixel"] =
        benchmark::Counter((double)state.iterations() * 400 * 300 * 1.0e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(blur)->ArgName("radius")->Arg(2)->Arg(20)->Arg(254)->Unit(benchmark::kMicrosecond);

juce::Path card()
{
    juce::Path path;
    path.addRoundedRectangle(60.0f, 60.0f, 280.0f, 180.0f, 12.0f);
    return path;
}

void repaintKrkShadow(benchmark::State& state)
{
    juce::Image target(juce::Image::ARGB, 400, 300, true);
    juce::Graphics g(target);
    krk::DropShadow shadow(juce::Colours::black.withAlpha(0.5f), 20, {0, 8});
    const auto path = card();

    for (auto _ : state)
        shadow.drawForPath(g, path);
}
BENCHMARK(repaintKrkShadow)->Unit(benchmark::kMicrosecond);

void repaintJuceShadow(benchmark::State& state)
{
    juce::Image target(juce::Image::ARGB, 400, 300, true);
    juce::Graphics g(target);
    const juce::DropShadow shadow(juce::Colours::black.withAlpha(0.5f), 20, {0, 8});
    const auto path = card();

    for (auto _ : state)
        shadow.drawForPath(g, path);
}
BENCHMARK(repaintJuceShadow)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
