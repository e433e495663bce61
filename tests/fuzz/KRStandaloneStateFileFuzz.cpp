// The standalone program's state file, state.krx, read and applied as a start does.

#include "core/KRProcessor.h"
#include "engine/KRMidiMappingsManager.h"
#include "fuzz/KRFuzzSupport.h"
#include "standalone/KRStandaloneStateFile.h"

// Each input becomes the state file, is read back through KRStandaloneStateFile::read, and what it
// yields is applied to the processor from KRFuzz::keep.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = KRFuzz::keep<KRProcessor>();
    static const auto file = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                 .getChildFile(KRStandaloneStateFile::fileName);
    // Fixed device lists, two inputs and one output, stand in for what a start finds attached.
    static const juce::Array<juce::MidiDeviceInfo> inputs{juce::MidiDeviceInfo("In A", "a"),
                                                          juce::MidiDeviceInfo("In B", "b")};
    static const juce::Array<juce::MidiDeviceInfo> outputs{juce::MidiDeviceInfo("Out X", "x")};

    // A failed write stops the run, so a file left over from an earlier input is never read in its
    // place.
    if (!file.replaceWithData(data, size))
        KRFuzz::fail("could not write the input");

    const auto choices = KRStandaloneStateFile::read(file, inputs, outputs);

    // Only the parts read returns non-null are applied, mappings before MIDI out.
    if (choices.midiMappings != nullptr)
        processor.manager.midiMappingsManager->loadFromXml(choices.midiMappings.get(), false);

    if (choices.midiOut != nullptr)
        processor.manager.midiOut.loadState(choices.midiOut.get());

    return 0;
}
