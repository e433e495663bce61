#include "KROwnDisplay.h"
#include "KRScratchHome.h"
#include "KRX11.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    KROwnDisplay display;
    KRX11::prepareDisplay();

    // Tests must never read or write the user's real folders.
    KRScratchHome home("ostinel-tests");

    testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
