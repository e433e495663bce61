#include "ui/toolkit/KRPaint.h"

namespace KRPaint
{
void realShadow(juce::Graphics& g, krk::DropShadow& shadow, const juce::Rectangle<float>& r, float corner)
{
    juce::Graphics::ScopedSaveState state(g);

    const auto h = r.getHeight();
    const auto inset = 0.014f * h;
    const auto cornerSize = corner * 0.01f * h;

    juce::Path path;
    path.addRoundedRectangle(r.getX() + inset, r.getY() + inset + (float)shadow.offset.y * 0.5f * 0.01f * h,
                             juce::jmax(0.0f, r.getWidth() - 2.0f * inset),
                             juce::jmax(0.0f, h - 2.0f * inset), cornerSize, cornerSize, true, true, true,
                             true);

    const auto q = 0.25f * r.getWidth();
    g.excludeClipRegion(juce::Rectangle<float>(r.getX() + q, r.getY() + q,
                                               juce::jmax(0.0f, r.getWidth() - 2.0f * q),
                                               juce::jmax(0.0f, h - 2.0f * q))
                            .toNearestInt());

    shadow.drawForPath(g, path);
}
} // namespace KRPaint
