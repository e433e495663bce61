#pragma once

#include <JuceHeader.h>

/** Pictures that tests render for people to look at, written as PNG into the folder named by
    OSTINEL_TEST_OUTPUT (the build's test-output folder under ctest). */
namespace KRTestPictures
{
/** Writes the picture as name.png; returns the file, or a default File when OSTINEL_TEST_OUTPUT
    is unset or the file could not be written. */
inline juce::File write(const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable("OSTINEL_TEST_OUTPUT", {});
    if (folder.isEmpty())
        return {};

    const auto file = juce::File(folder).getChildFile(name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
        return {};

    return file;
}

/** Pictures stacked top to bottom on one canvas of the given background, with a gap between. */
inline juce::Image stack(const juce::Array<juce::Image>& images, juce::Colour background, int gap = 8)
{
    int width = 0, height = 0;
    for (auto& image : images)
    {
        width = juce::jmax(width, image.getWidth());
        height += image.getHeight() + gap;
    }

    juce::Image sheet(juce::Image::ARGB, juce::jmax(1, width + 2 * gap), juce::jmax(1, height + gap), true);
    juce::Graphics g(sheet);
    g.fillAll(background);

    int y = gap;
    for (auto& image : images)
    {
        g.drawImageAt(image, gap, y);
        y += image.getHeight() + gap;
    }
    return sheet;
}
} // namespace KRTestPictures
