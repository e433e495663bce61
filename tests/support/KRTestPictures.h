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

/** The picture as it shows on a canvas of the given background. */
inline juce::Image onBackground(const juce::Image& image, juce::Colour background)
{
    juce::Image shown(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    juce::Graphics g(shown);
    g.fillAll(background);
    g.drawImageAt(image, 0, 0);
    return shown;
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

/** How many pixels of the sheet's area at `at` differ from the picture shown alone on the
    background: none where the sheet holds the picture there. */
inline int differingFrom(const juce::Image& sheet, juce::Point<int> at, const juce::Image& picture,
                         juce::Colour background)
{
    const juce::Rectangle<int> area(at.x, at.y, picture.getWidth(), picture.getHeight());
    if (!sheet.getBounds().contains(area))
        return picture.getWidth() * picture.getHeight();

    const auto shown = onBackground(picture, background);
    const auto region = sheet.getClippedImage(area);
    int count = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            count += region.getPixelAt(x, y) != shown.getPixelAt(x, y) ? 1 : 0;
    return count;
}

/** Where stack() puts the picture of the given index. */
inline juce::Point<int> stackedAt(const juce::Array<juce::Image>& images, int index, int gap = 8)
{
    int y = gap;
    for (int i = 0; i < index; ++i)
        y += images[i].getHeight() + gap;
    return {gap, y};
}
} // namespace KRTestPictures
