// The global settings file, settings.krx, as every program and plug-in reads it at its first font.

#include "fuzz/KRFuzzSupport.h"
#include "ui/toolkit/KRGlobalSettingsManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KRFuzz::startJuce();
    static const auto file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("settings.krx");

    if (!file.replaceWithData(data, size))
        KRFuzz::fail("could not write the input");

    const KRGlobalSettingsManager settings(file);

    if (settings.extraFontHeight < 0 ||
        settings.extraFontHeight > KRGlobalSettingsManager::maxExtraFontHeight)
        KRFuzz::fail("a text size out of its range");

    return 0;
}
