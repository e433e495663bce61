#pragma once

#include <JuceHeader.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

/** The main of every benchmark program: Google Benchmark inside JUCE's message manager, with HOME
    pointed at a scratch folder, since constructing a processor creates the preset folders. */
inline int runOstinelBenchmarks(int argc, char** argv)
{
    auto scratch = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("ostinel-bench-" + juce::String(juce::Time::currentTimeMillis()));
    scratch.createDirectory();
    setenv("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    for (auto* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_MUSIC_DIR"})
        unsetenv(name);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    juce::DeletedAtShutdown::deleteAll();
    scratch.deleteRecursively();
    return result;
}
