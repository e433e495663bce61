// A host's state block: set, get, the block got set again, and set on a fresh instance.

#include "core/KRProcessor.h"
#include "core/KRXmlFile.h"
#include "fuzz/KRFuzzSupport.h"

#include <limits>

namespace
{
juce::MemoryBlock stateOf(KRProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t)std::numeric_limits<int>::max())
        return 0;

    KRFuzz::startJuce();

    // New instances for every input: what a state does not hold (a tempo while synced) must not
    // come from an earlier input.
    KRProcessor processor;
    processor.setStateInformation(data, (int)size);
    const auto given = stateOf(processor);

    // A state the instance gives is one its own reader takes: a host keeps it in the project.
    if (KRXmlFile::readStateBlock(given.getData(), (int)given.getSize()) == nullptr)
        KRFuzz::fail("the instance gave a state its own reader refuses");

    processor.setStateInformation(given.getData(), (int)given.getSize());

    if (stateOf(processor) != given)
        KRFuzz::fail("setting a state the instance gave changed it");

    // The project opened again: a new instance takes it whole and gives back the same.
    KRProcessor reopened;
    reopened.setStateInformation(given.getData(), (int)given.getSize());

    if (stateOf(reopened) != given)
        KRFuzz::fail("a new instance given the state gave back another");

    // What the instances posted for later is delivered now and then, so that nothing piles up.
    static int runs = 0;

    if (++runs % 64 == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);

    return 0;
}
