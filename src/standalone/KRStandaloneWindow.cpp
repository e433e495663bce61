#include "standalone/KRStandaloneWindow.h"

#include "core/KRColours.h"
#include "standalone/KRStandaloneHolder.h"

KRStandaloneWindow::KRStandaloneWindow(const juce::String& title)
    : juce::DocumentWindow(title, KRColours::background,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
}

KRStandaloneWindow::~KRStandaloneWindow()
{
    holder.reset();
}

void KRStandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}
