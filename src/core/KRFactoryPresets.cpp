#include "core/KRFactoryPresets.h"

// The factory presets are compiled in as their own binary-data catalogue.
#include "KRBinaryDataFactoryPresets.h"

namespace
{
constexpr int numFactoryPresets = 40;

int embeddedSize(const juce::String& resourceName)
{
    int size = 0;

    // The catalogue's lookup is a pure function over constant data, safe during static initialisation.
    if (KRBinaryDataFactoryPresets::getNamedResource(resourceName.toRawUTF8(), size) != nullptr)
        return size;

    return 0;
}

std::vector<std::pair<juce::String, int>> makeFactoryPresetList()
{
    std::vector<std::pair<juce::String, int>> list;
    list.reserve(numFactoryPresets);

    for (int number = 1; number <= numFactoryPresets; ++number)
    {
        // The catalogue names "OSNL2 Preset 01.osnl" with the blanks and the dot written as "_".
        const auto resourceName = "OSNL2_Preset_" + juce::String(number).paddedLeft('0', 2) + "_osnl";
        list.emplace_back(resourceName, embeddedSize(resourceName));
    }

    return list;
}
} // namespace

namespace KRFactoryPresets
{
const std::vector<std::pair<juce::String, int>> factoryPresets = makeFactoryPresetList();
} // namespace KRFactoryPresets
