// A host's state block: set, get, and the block got set again.

#include "core/KRProcessor.h"
#include "fuzz/KRFuzzSupport.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)std::numeric_limits<int>::max())
        return 0;

    auto& processor = KRFuzz::keep<KRProcessor>();

    processor.setStateInformation(data, (int)size);

    juce::MemoryBlock given;
    processor.getStateInformation(given);
    processor.setStateInformation(given.getData(), (int)given.getSize());

    // A state the instance gave is one it takes back whole.
    juce::MemoryBlock givenAgain;
    processor.getStateInformation(givenAgain);

    if (givenAgain != given)
        KRFuzz::fail("setting a state the instance gave changed it");

    return 0;
}
