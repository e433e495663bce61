/*
 * Checks the shared image catalogue. There is one instance, and its map has exactly one entry per
 * embedded resource. Lookups are exact base names, returning a drawable or null: the PNG picture
 * comes back as a DrawableImage and "warning" as a DrawableComposite. The named fields hold
 * drawables of their own.
 */
#include "ui/toolkit/KRImages.h"

#include "KRBinaryDataImages.h"

#include <gtest/gtest.h>

TEST(KRImages, ServesEveryImageByItsNameWithoutTheSuffix)
{
    auto& images = KRImages::images();
    EXPECT_EQ(&images, &KRImages::images());
    // An equal count means no two resources end up under the same key.
    EXPECT_EQ((int)images.map.size(), KRBinaryDataImages::namedResourceListSize);

    for (auto* key : {"warning", "Kerrowan_Logo_8f99a6_", "BPOFF", "youtubeoff", "pointer_down"})
        EXPECT_NE(images.get(key), nullptr) << key;

    // PNG pictures are served like SVG documents.
    auto* picture = images.get("OSTINEL2UI002_2");
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(dynamic_cast<juce::DrawableImage*>(picture), nullptr);
    EXPECT_NE(dynamic_cast<juce::DrawableComposite*>(images.get("warning")), nullptr);
}

TEST(KRImages, KeysWithoutAnImageGiveNull)
{
    auto& images = KRImages::images();
    // These are wrong case, names with a suffix left on, and near-miss names. Only an exact base
    // name finds an image.
    for (auto* key : {"pointer_down_on", "pointer_down_off", "warning_svg", "WARNING", "", "_svg"})
        EXPECT_EQ(images.get(key), nullptr) << key;
}

TEST(KRImages, FixedDrawablesAreSeparateCopies)
{
    auto& images = KRImages::images();
    const std::unique_ptr<juce::Drawable>* resetCopies[] = {
        &images.resetdef, &images.resetdef2, &images.resetdef3, &images.resetdef4, &images.resetdef5};
    // The set starts with the map's drawable. Six distinct pointers after adding the five fields
    // prove that no field aliases the map's drawable or another field.
    std::set<juce::Drawable*> distinct{images.get("resetdef")};
    for (auto* copy : resetCopies)
    {
        ASSERT_NE(copy->get(), nullptr);
        distinct.insert(copy->get());
    }
    EXPECT_EQ(distinct.size(), 6u);

    for (auto* fixed :
         {&images.densityonoffoff2, &images.dicedef2, &images.logo, &images.playSYNC4286312BE07D,
          &images.nounstop4286312BE07D, &images.Kerrowan_Logo_8f99a6_,
          &images.Ostinel_complexity_slider_background_on, &images.youtube__on})
        EXPECT_NE(fixed->get(), nullptr);

    // A copy draws the same picture as the map's drawable.
    EXPECT_EQ(images.dicedef->getDrawableBounds(), images.get("dicedef")->getDrawableBounds());
}
