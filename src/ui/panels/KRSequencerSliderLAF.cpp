#include "ui/panels/KRSequencerSliderLAF.h"

#include "core/KRColours.h"
#include "ui/panels/KRStepProperties.h"
#include "ui/toolkit/KRImages.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int imageMargin = 2; // pixels around the padlock's area in its cached image
}

float KRSequencerSliderLAF::badgeSize(int sliderWidth)
{
    return std::min(25.0f, (float)sliderWidth / 2.0f);
}

void KRSequencerSliderLAF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float sliderPos, float,
                                            float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& props = slider.getProperties();
    const bool inRange = props.getWithDefault(KRStepProperties::inRange, false);
    const bool locked = props.getWithDefault(KRStepProperties::lock, false);
    const int density = juce::jlimit(1, 4, (int)props.getWithDefault(KRStepProperties::density, 1));

    const auto w = (float)slider.getWidth();
    const auto h = (float)slider.getHeight();

    // A bar slider's track is inset by one pixel, so the lowest level sits one pixel above the
    // bottom: at level 0 nothing is drawn rather than a one-pixel line.
    if (slider.valueToProportionOfLength(slider.getValue()) > 0.0)
    {
        g.setColour(inRange ? KRColours::sequencerSlider : KRColours::sequencerSliderOff);

        // Density 1 is one full bar, 2 a half bar, 3 and 4 two and three bars side by side.
        const int columns = density <= 2 ? density : density - 1;
        const int bars = density == 2 ? 1 : columns;
        const float area = std::max(w - 2.0f, 0.0f);
        const float columnWidth = area / (float)columns;
        const float barHeight = std::max(h - sliderPos, 0.0f);

        float left = 1.0f;
        float widthLeft = area;
        for (int i = 0; i < bars; ++i)
        {
            const float taken = std::min(columnWidth, widthLeft);
            const bool lastOfSeveral = density >= 3 && i == bars - 1;
            const float gap = (density == 1 || lastOfSeveral) ? 0.0f : 1.0f;
            g.fillRect(juce::Rectangle<float>(left, sliderPos, std::max(taken - gap, 0.0f), barHeight));
            left += taken;
            widthLeft -= taken;
        }
    }

    if (!locked)
        return;

    const float side = badgeSize(slider.getWidth());
    const juce::Rectangle<float> badge((w - side) / 2.0f, (h - side) / 2.0f, side, side);
    const float opacity = inRange ? 1.0f : 0.5f;

    g.setColour(KRColours::whiteActiveText.withAlpha((juce::uint8)(inRange ? 255 : 128)));
    g.drawRoundedRectangle(badge, 0.11f * side, 1.0f);

    // Drawn at a whole-pixel origin from an image rendered with the padlock at the same place
    // within the pixel, so the picture matches drawing the padlock there directly. The origin
    // leaves room for the antialiasing around the padlock's edges.
    const auto lockArea = badge.reduced(0.35f * side);
    const auto origin = juce::Point<float>(std::floor(lockArea.getX()) - (float)imageMargin,
                                           std::floor(lockArea.getY()) - (float)imageMargin);
    const auto& image = lockImage(lockArea - origin);
    if (image.isValid())
    {
        g.setOpacity(opacity);
        g.drawImageAt(image, (int)origin.x, (int)origin.y);
    }
}

const juce::Image& KRSequencerSliderLAF::lockImage(juce::Rectangle<float> area)
{
    for (const auto& cached : lockImages)
        if (cached.area == area)
            return cached.image;

    // A window resize brings new sizes; the old ones are not needed again soon.
    constexpr size_t maxImages = 8;
    if (lockImages.size() >= maxImages)
        lockImages.clear();

    juce::Image image;
    auto* lock = KRImages::images().get("lockwhite");
    const int w = (int)std::ceil(area.getRight()) + imageMargin;
    const int h = (int)std::ceil(area.getBottom()) + imageMargin;
    if (lock != nullptr && w > 0 && h > 0)
    {
        image = juce::Image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        lock->drawWithin(g, area, juce::RectanglePlacement::fillDestination, 1.0f);
    }

    lockImages.push_back({area, image});
    return lockImages.back().image;
}
