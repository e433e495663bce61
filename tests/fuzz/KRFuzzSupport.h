#pragma once

#include "support/KRScratchHome.h"

#include <JuceHeader.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

/** What the fuzz targets share. Each target defines LLVMFuzzerTestOneInput; libFuzzer calls it
    with generated inputs (scripts/fuzz.sh), and in ordinary builds KRFuzzReplayMain.cpp calls it
    with every file of the target's corpus and regressions, as a test. */
namespace KRFuzz
{
/** A scratch HOME and JUCE's message manager for the whole run, made at the first call: the
    targets that build an instance or write files need both, and must never touch the user's
    folders. JUCE is never shut down, nor is any instance a target keeps (see keep): at exit,
    static objects made during the run are destroyed before those made earlier, so JUCE's
    shutdown would find its own singletons gone. The scratch folder is removed at exit. */
inline void startJuce()
{
    static KRScratchHome home{"ostinel-fuzz"};
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(juce);
}

/** An object for the whole run, never destroyed (see startJuce); made at the first call. */
template <typename Object> Object& keep()
{
    startJuce();
    static auto* object = new Object();
    return *object;
}

/** The input as text when it is valid UTF-8 without a zero (what typing, pasting or a file name
    can give); nothing otherwise. No sequence is accepted that is overlong, a surrogate or past
    U+10FFFF. */
inline std::optional<juce::String> textOf(const std::uint8_t* data, std::size_t size)
{
    juce::Array<juce::juce_wchar> characters;

    for (std::size_t i = 0; i < size;)
    {
        const auto lead = data[i];
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xe  ? 3
                           : (lead >> 3) == 0x1e ? 4
                                                 : 0;

        if (length == 0 || size - i < (std::size_t)length)
            return std::nullopt;

        juce::uint32 c = length == 1 ? lead : (juce::uint32)(lead & (0x7f >> length));

        for (int k = 1; k < length; ++k)
        {
            if ((data[i + (std::size_t)k] & 0xc0) != 0x80)
                return std::nullopt;

            c = (c << 6) | (data[i + (std::size_t)k] & 0x3f);
        }

        static constexpr juce::uint32 smallest[] = {0, 0, 0x80, 0x800, 0x10000};

        if (c == 0 || c < smallest[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return std::nullopt;

        characters.add((juce::juce_wchar)c);
        i += (std::size_t)length;
    }

    characters.add(0);
    return juce::String(juce::CharPointer_UTF32(
        reinterpret_cast<const juce::CharPointer_UTF32::CharType*>(characters.getRawDataPointer())));
}

/** Stops the run as a crash would: libFuzzer keeps the input, a replay fails. */
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}
} // namespace KRFuzz
