/*
 * Returns a random line of the embedded word list: the lines are counted on the first call only,
 * and each call rewinds and reads forward to the chosen one.
 */
#include "library/KRWordGenerator.h"

#include "KRBinaryDataWordList.h"

juce::String KRWordGenerator::generateWord()
{
    // Made on first use, so it goes at exit before JUCE's leak count of its class.
    static const auto words = std::make_unique<juce::MemoryInputStream>(
        KRBinaryDataWordList::_5000_random_phrases_txt,
        (size_t)KRBinaryDataWordList::_5000_random_phrases_txtSize, false);
    static int totalLines = -1;

    if (totalLines == -1)
    {
        totalLines = 0;
        const auto start = words->getPosition();

        // Counting ends at the first empty line, so lines after it are never chosen.
        while (words->readNextLine().isNotEmpty())
            ++totalLines;

        words->setPosition(start);
    }

    if (totalLines == 0)
        return {};

    juce::Random random;
    random.setSeedRandomly();
    const auto r = random.nextInt(totalLines);

    words->setPosition(0);
    juce::String line;

    for (int i = 0; i <= r; ++i)
        line = words->readNextLine();

    return line;
}
