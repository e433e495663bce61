/*
 * Checks the krk greyscale blur against a slow, direct triangle-weighted sum that divides with the
 * same multiply-and-shift, so the two must agree byte for byte. Two helpers copy a byte vector
 * into a single-channel juce::Image and back, both in row-major order. The tests cover the
 * division tables, random images at several sizes and radii, the largest radius on a full-white
 * image, and an empty image.
 */
#include "krk/krk_Blur.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
using Pixels = std::vector<std::uint8_t>;

/** StackBlur's division by (r + 1)^2: the largest shift that keeps the multiplier within 512,
    and the multiplier rounded up. */
std::pair<std::uint32_t, unsigned> divisionFor(unsigned r)
{
    const std::uint64_t weight = (std::uint64_t)(r + 1) * (r + 1);
    unsigned shift = 0;
    // The loop stops at the first shift whose double exceeds 512 × weight: for r = 2, weight 9
    // gives 4608, and shift ends at 12 because 8192 > 4608.
    while ((std::uint64_t(1) << (shift + 1)) <= 512 * weight)
        ++shift;
    // Rounds 2^shift / weight up: for r = 2, 4096 / 9 = 455.1 gives 456, as the table check below
    // expects.
    return {(std::uint32_t)(((std::uint64_t(1) << shift) + weight - 1) / weight), shift};
}

/** The blur written out directly: every output pixel is the triangle-weighted sum of its
    neighbours, edges repeated, divided the StackBlur way; rows first, then columns. */
Pixels referenceBlur(Pixels pixels, int w, int h, unsigned radius)
{
    // Radii outside 2..254 are clamped, so radius 0 is expected to blur like 2, and 300 like 254.
    const auto r = (int)juce::jlimit(2u, 254u, radius);
    const auto [multiplier, shift] = divisionFor((unsigned)r);

    // One separable pass: at maps (line, position) to a row-major index, so the same code blurs
    // rows or columns. It reads pixels and replaces them only at the end, so each output depends
    // on the previous pass alone.
    const auto pass = [&](int lines, int count, auto at)
    {
        Pixels out(pixels.size());
        for (int line = 0; line < lines; ++line)
            for (int i = 0; i < count; ++i)
            {
                std::uint64_t sum = 0;
                // Weights run 1..r+1..1 and sum to (r + 1)^2; neighbours past either end repeat
                // the line's first or last pixel.
                for (int k = -r; k <= r; ++k)
                    sum += (std::uint64_t)(r + 1 - std::abs(k)) *
                           pixels[at(line, juce::jlimit(0, count - 1, i + k))];
                // Taken in 64 bits, so the reference itself cannot wrap.
                out[at(line, i)] = (std::uint8_t)((sum * multiplier) >> shift);
            }
        pixels = out;
    };

    pass(h, w, [w](int y, int x) { return (size_t)(y * w + x); });
    // Here lines are columns (x) and positions run down y.
    pass(w, h, [w](int x, int y) { return (size_t)(y * w + x); });
    return pixels;
}

juce::Image imageOf(const Pixels& pixels, int w, int h)
{
    juce::Image image(juce::Image::SingleChannel, w, h, true);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *data.getPixelPointer(x, y) = pixels[(size_t)(y * w + x)];
    return image;
}

Pixels pixelsOf(const juce::Image& image)
{
    Pixels pixels;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            pixels.push_back(*data.getPixelPointer(x, y));
    return pixels;
}
} // namespace

TEST(Blur, TheTablesAreStackBlursOwn)
{
    EXPECT_EQ(krk::detail::stackBlurMultipliers[2], 456);
    EXPECT_EQ(krk::detail::stackBlurShifts[2], 12);
    EXPECT_EQ(krk::detail::stackBlurMultipliers[254], 259);
    EXPECT_EQ(krk::detail::stackBlurShifts[254], 24);

    // Each of the 255 entries, for radii 0 through 254, must equal the derived division.
    for (unsigned r = 0; r < 255; ++r)
    {
        const auto [multiplier, shift] = divisionFor(r);
        EXPECT_EQ(krk::detail::stackBlurMultipliers[r], multiplier) << r;
        EXPECT_EQ(krk::detail::stackBlurShifts[r], shift) << r;
    }
}

TEST(Blur, MatchesTheDirectSumToTheByte)
{
    struct Size
    {
        int w, h;
    };
    // Includes single-row, single-column, single-pixel and tall narrow images, where the repeated
    // edges dominate.
    const Size sizes[] = {{7, 5}, {13, 9}, {33, 4}, {1, 11}, {11, 1}, {1, 1}, {3, 300}};
    // The fixed seed gives the same random images on every run.
    juce::Random random(1234);

    for (const auto size : sizes)
        for (const auto radius : {0u, 2u, 3u, 17u, 254u, 300u})
        {
            Pixels pixels((size_t)(size.w * size.h));
            for (auto& p : pixels)
                p = (std::uint8_t)random.nextInt(256);

            auto image = imageOf(pixels, size.w, size.h);
            krk::applyBlurBW(image, radius);
            EXPECT_EQ(pixelsOf(image), referenceBlur(pixels, size.w, size.h, radius))
                << size.w << " x " << size.h << ", radius " << radius;
        }
}

TEST(Blur, AFullImageStaysFullAtTheLargestRadius)
{
    // The weighted sum times the multiplier reaches 4,294,576,125: it must not wrap.
    auto image = imageOf(Pixels(600 * 3, 255), 600, 3);
    // Shifted right by 24, that product gives 255, so a wrap would show as a darker pixel.
    krk::applyBlurBW(image, 254);
    EXPECT_EQ(pixelsOf(image), Pixels(600 * 3, 255));
}

TEST(Blur, AnEmptyImageIsLeftAlone)
{
    juce::Image empty;
    // A default image has no pixel data; the blur must return without making it valid.
    krk::applyBlurBW(empty, 4);
    EXPECT_FALSE(empty.isValid());
}
