// Cost of reading XML that comes from outside (KRXmlFile): our largest real document, and
// documents built to be as costly as the reader's bounds let them be, each as large as it takes,
// each read from a file as the library reads a preset (KRXmlFile::read). "MB" is the size of the
// text, "treeMB" what the tree read from it holds on the heap.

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

/** Reads text from a file, as a preset is read, and reports its size and the size of its tree. */
void readFile(benchmark::State& state, const juce::String& text)
{
    const auto file = juce::File::createTempFile(".krx");
    file.replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8());

    std::size_t treeBytes = 0;

    for (auto _ : state)
    {
        const auto before = heapInUse();
        auto tree = KRXmlFile::read(file);
        treeBytes = heapInUse() - before;

        if (tree == nullptr)
            state.SkipWithError("refused");

        benchmark::DoNotOptimize(tree);
    }

    file.deleteFile();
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
    readFile(state,
             juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, (int)block.getSize() - 9));
}
BENCHMARK(ownStateWithEveryQuickPreset)->Unit(benchmark::kMillisecond);

void millionEmptyElements(benchmark::State& state)
{
    readFile(state, filled({}, [](int) { return "<a/>"; }, {}));
}
BENCHMARK(millionEmptyElements)->Unit(benchmark::kMillisecond);

/** One token filling the whole bound: read in pieces, its cost grew with the square of its
    length. */
juce::String oneToken(const juce::String& open, const char* filler, const juce::String& close)
{
    const auto room = KRXmlFile::maxBytes - (int)(open + close).getNumBytesAsUTF8() - 7;
    return "<r>" + open + juce::String::repeatedString(filler, room) + close + "</r>";
}

void oneComment(benchmark::State& state)
{
    readFile(state, oneToken("<!--", "x", "-->"));
}
BENCHMARK(oneComment)->Unit(benchmark::kMillisecond);

void oneAttribute(benchmark::State& state)
{
    readFile(state, oneToken("<a v='", "\"", "'/>"));
}
BENCHMARK(oneAttribute)->Unit(benchmark::kMillisecond);

void widestElements(benchmark::State& state)
{
    juce::String element("<e");

    for (int i = 0; i < KRXmlFile::maxAttributes; ++i)
        element << " a" << i << "=\"\"";

    element << "/>";
    readFile(state, filled({}, [&element](int) { return element; }, {}));
}
BENCHMARK(widestElements)->Unit(benchmark::kMillisecond);

void mostNames(benchmark::State& state)
{
    readFile(state,
             filled({}, [](int i) { return "<n" + juce::String(i % (KRXmlFile::maxNames - 1)) + "/>"; }, {}));
}
BENCHMARK(mostNames)->Unit(benchmark::kMillisecond);

void mostLongNames(benchmark::State& state)
{
    // As many different names as the bound lets through, each as long as the size then allows.
    const auto length = KRXmlFile::maxBytes / KRXmlFile::maxNames - 8;
    const auto padding = juce::String::repeatedString("x", length);
    readFile(state, filled({},
                           [&padding](int i)
                           { return "<n" + juce::String(i % (KRXmlFile::maxNames - 1)) + padding + "/>"; },
                           {}));
}
BENCHMARK(mostLongNames)->Unit(benchmark::kMillisecond);

void textBetweenElements(benchmark::State& state)
{
    readFile(state, filled({}, [](int) { return "<a/>text"; }, {}));
}
BENCHMARK(textBetweenElements)->Unit(benchmark::kMillisecond);

void oneText(benchmark::State& state)
{
    readFile(state, filled({}, [](int) { return "x&amp;&#x1F600;"; }, {}));
}
BENCHMARK(oneText)->Unit(benchmark::kMillisecond);

void siblingsAtTheDeepest(benchmark::State& state)
{
    const auto depth = KRXmlFile::maxDepth - 2; // inside the root, around the siblings
    readFile(state, filled(
                        juce::String::repeatedString("<a>", depth), [](int) { return "<b x='1'/>"; },
                        juce::String::repeatedString("</a>", depth)));
}
BENCHMARK(siblingsAtTheDeepest)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return runOstinelBenchmarks(argc, argv);
}
