// Cost of reading XML that comes from outside (KRXmlFile): our largest real document, and
// documents built to be as costly as the reader's bounds let them be, each as large as it takes.
// "MB" is the size of the text, "treeMB" what the tree read from it holds on the heap.

#include "KRBenchMain.h"

#include "core/KRManager.h"
#include "core/KRProcessor.h"
#include "core/KRXmlFile.h"
#include "engine/KRMidiMappingsManager.h"
#include "library/KRLibraryManager.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

/** Reads text as a host's state block, and reports its size and the size of its tree. */
void readBlock(benchmark::State& state, const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt((int)text.getNumBytesAsUTF8());
    out.write(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    const auto block = out.getMemoryBlock();

    std::size_t treeBytes = 0;

    for (auto _ : state)
    {
        const auto before = heapInUse();
        auto tree = KRXmlFile::readStateBlock(block.getData(), (int)block.getSize());
        treeBytes = heapInUse() - before;

        if (tree == nullptr)
            state.SkipWithError("refused");

        benchmark::DoNotOptimize(tree);
    }

    state.counters["MB"] = (double)text.getNumBytesAsUTF8() / (1 << 20);
    state.counters["treeMB"] = (double)treeBytes / (1 << 20);
}

/** Repeats the pieces made by piece(i), inside a root, as far as the bound on size lets them. */
template <typename Piece>
juce::String filled(const juce::String& open, Piece piece, const juce::String& close)
{
    juce::MemoryOutputStream out;
    out << "<r>" << open;
    const auto room = (juce::int64)KRXmlFile::maxBytes - (juce::int64)close.getNumBytesAsUTF8() - 4;

    for (int i = 0;; ++i)
    {
        const juce::String next = piece(i);

        if (out.getPosition() + (juce::int64)next.getNumBytesAsUTF8() > room)
            break;

        out << next;
    }

    out << close << "</r>";
    return out.toUTF8();
}

void ownStateWithEveryQuickPreset(benchmark::State& state)
{
    KRProcessor processor;
    auto& library = *processor.manager.libraryManager;

    for (juce::uint8 slot = 0; slot < 16; ++slot)
        library.quickPresetClicked(slot); // stores each empty slot

    for (int i = 0; i < KRMidiMappingsManager::numControllers; ++i)
        processor.manager.midiMappingsManager->setControllerCC(i, i % 128);

    juce::MemoryBlock block;
    processor.getStateInformation(block);
    readBlock(state, juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                            (int)block.getSize() - 9));
}
BENCHMARK(ownStateWithEveryQuickPreset)->Unit(benchmark::kMillisecond);

void siblings(benchmark::State& state)
{
    readBlock(state, filled({}, [](int) { return "<a/>"; }, {}));
}
BENCHMARK(siblings)->Unit(benchmark::kMillisecond);

void widestElements(benchmark::State& state)
{
    juce::String element("<e");

    for (int i = 0; i < KRXmlFile::maxAttributes; ++i)
        element << " a" << i << "=\"\"";

    element << "/>";
    readBlock(state, filled({}, [&element](int) { return element; }, {}));
}
BENCHMARK(widestElements)->Unit(benchmark::kMillisecond);

void mostNames(benchmark::State& state)
{
    readBlock(
        state,
        filled({}, [](int i) { return "<n" + juce::String(i % (KRXmlFile::maxNames - 1)) + "/>"; }, {}));
}
BENCHMARK(mostNames)->Unit(benchmark::kMillisecond);

void oneText(benchmark::State& state)
{
    readBlock(state, filled({}, [](int) { return "x&amp;&#x1F600;"; }, {}));
}
BENCHMARK(oneText)->Unit(benchmark::kMillisecond);

void siblingsAtTheDeepest(benchmark::State& state)
{
    const auto depth = KRXmlFile::maxDepth - 2; // inside the root, around the siblings
    readBlock(state, filled(
                         juce::String::repeatedString("<a>", depth), [](int) { return "<b x='1'/>"; },
                         juce::String::repeatedString("</a>", depth)));
}
BENCHMARK(siblingsAtTheDeepest)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return runOstinelBenchmarks(argc, argv);
}
