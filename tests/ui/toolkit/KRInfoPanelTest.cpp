/*
 * Checks the info page. It lays out six link buttons at fixed places, with captions, off/over
 * images and a pointing-hand cursor. Hovering raises the image and caption alpha, measured on
 * rendered pixels. A click goes to a fake xdg-open that FakeBrowser puts first on PATH for its own
 * lifetime and that records each address in a file. A full-page render checks the text colours,
 * the separator and that no background is painted.
 */
#include "core/KRColours.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KRImages.h"
#include "ui/toolkit/KRInfoPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Rect = juce::Rectangle<int>;

namespace
{
/** Puts a fake xdg-open first on PATH that writes what it is asked to open into a file. */
class FakeBrowser
{
public:
    // Members initialise in declaration order, so PATH is read here before the folder and file
    // paths are built.
    FakeBrowser() : previousPath(juce::SystemStats::getEnvironmentVariable("PATH", {}))
    {
        folder.createDirectory();
        auto script = folder.getChildFile("xdg-open");
        // The script appends its first argument and a newline to opened.txt. The newline lets
        // awaitOpened tell a finished write from a partial one.
        script.replaceWithText("#!/bin/sh\necho \"$1\" >> '" + opened.getFullPathName() + "'\n", false, false,
                               "\n");
        script.setExecutePermission(true);
        setenv("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~FakeBrowser()
    {
        // PATH is put back before the folder goes, so no later lookup finds the deleted script.
        setenv("PATH", previousPath.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    /** What the browser was asked to open, once it has written a whole line of it. */
    juce::String awaitOpened() const
    {
        // A missing file loads as an empty string, so the wait simply continues until the script
        // has written a complete line.
        EXPECT_TRUE(KRWait::until([this] { return opened.loadFileAsString().endsWithChar('\n'); }))
            << "the browser never ran";
        return opened.loadFileAsString().trim();
    }

    /** What the browser was asked to open so far, the browser given a while to run. */
    juce::String openedAfterAWhile() const
    {
        // Proves that no browser runs: no event can end this wait, so the window is what the
        // test claims to cover.
        KRWait::quietFor(500);
        // The content is returned untrimmed, so even a stray newline fails a comparison with "".
        return opened.loadFileAsString();
    }

private:
    const juce::String previousPath;
    // A fresh, not yet existing name keeps leftovers of an earlier run out of this test.
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("fake-browser", {});
    const juce::File opened = folder.getChildFile("opened.txt");
};

/** A plain white square standing in for a link's image. */
std::unique_ptr<juce::Drawable> square()
{
    auto d = std::make_unique<juce::DrawableRectangle>();
    d->setRectangle(juce::Parallelogram<float>(juce::Rectangle<float>(0.0f, 0.0f, 10.0f, 10.0f)));
    d->setFill(juce::Colours::white);
    return d;
}

// This returns the highest alpha in the area, 0 if it is fully transparent. Opacity stands in for
// brightness on a transparent background.
int maxAlphaIn(const juce::Image& image, Rect area)
{
    auto most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            most = juce::jmax(most, (int)image.getPixelAt(x, y).getAlpha());
    return most;
}
} // namespace

TEST(KRInfoPanel, SixLinksInARowWithTheirCaptionsAndImages)
{
    KRInfoPanel page;
    // The expected bounds below hold for this size of page.
    page.setSize(1067, 732);
    auto& images = KRImages::images();

    // The buttons are 163 wide and start 167 apart (168 for the first pair), leaving a 4–5 pixel
    // gap. For example, 34 + 163 = 197, and the next button starts at 202.
    const int xs[] = {34, 202, 369, 536, 703, 870};
    const char* captions[] = {"Manual", "Videos", "Support", "Website", "Forum", "Join Us"};
    const juce::Drawable* normal[] = {images.pdfoff.get(), images.youtubeoff.get(), images.support__off.get(),
                                      images.weboff.get(), images.forumoff.get(),   images.emailoff.get()};
    const juce::Drawable* over[] = {images.pdfon.get(), images.youtube__on.get(), images.support_on.get(),
                                    images.webon.get(), images.forumon.get(),     images.emailon.get()};

    const auto buttons = page.linkButtons();
    ASSERT_EQ(page.getNumChildComponents(), 6);

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        SCOPED_TRACE(captions[i]);
        EXPECT_EQ(page.getChildComponent((int)i), buttons[i]);
        EXPECT_EQ(buttons[i]->getBounds(), Rect(xs[i], 256, 163, 174));
        EXPECT_EQ(buttons[i]->text, captions[i]);
        EXPECT_NE(normal[i], nullptr);
        EXPECT_EQ(buttons[i]->normalImage, normal[i]);
        EXPECT_EQ(buttons[i]->overImage, over[i]);
        EXPECT_TRUE(buttons[i]->url.isEmpty()) << "the maker has no pages yet";
        EXPECT_EQ(buttons[i]->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    }
}

TEST(KRInfoPanel, HoveringALinkBrightensItsImageAndCaption)
{
    const auto normal = square();
    const auto over = square();
    KRInfoPanel::KRHyperlinkButton button("Manual", {}, normal.get(), over.get());
    button.setSize(163, 174);

    // These are the areas of the button where the image and the caption are drawn.
    const Rect imageBox(1, 38, 161, 68);
    const Rect caption(0, 133, 163, 34);

    struct Case
    {
        bool over;
        int imageAlpha, captionAlpha;
    };
    // 204 equals 0xCC, 80 % of 255. At rest both image and caption are at 80 % opacity, and
    // hovered at full. The image check allows one step of rounding.
    for (const auto& c : {Case{false, 204, 0xCC}, Case{true, 255, 0xFF}})
    {
        SCOPED_TRACE(c.over);
        // paintButton's second argument is the hover flag; the third, pressed, stays false.
        const auto image =
            KRUiTest::draw(163, 174, [&](juce::Graphics& g) { button.paintButton(g, c.over, false); });
        EXPECT_NEAR(maxAlphaIn(image, imageBox), c.imageAlpha, 1);
        EXPECT_EQ(maxAlphaIn(image, caption), c.captionAlpha);
    }

    // Without images only the caption is drawn.
    KRInfoPanel::KRHyperlinkButton bare("Forum", {}, nullptr, nullptr);
    bare.setSize(163, 174);
    const auto image = KRUiTest::draw(163, 174, [&](juce::Graphics& g) { bare.paintButton(g, true, false); });
    // Only the image box is checked; the caption still draws here.
    EXPECT_EQ(maxAlphaIn(image, imageBox), 0);
}

TEST(KRInfoPanel, ALinkOpensItsAddressInTheBrowserAndAnEmptyOneNothing)
{
    {
        FakeBrowser browser;
        KRInfoPanel::KRHyperlinkButton empty("Manual", juce::URL(), nullptr, nullptr);
        empty.triggerClick();
        // No address is given, so after the quiet wait the file must be empty or missing.
        EXPECT_EQ(browser.openedAfterAWhile(), "");
    }
    {
        FakeBrowser browser;
        KRInfoPanel::KRHyperlinkButton link("Manual", juce::URL("https://example.test/manual"), nullptr,
                                            nullptr);
        link.triggerClick();
        // The first line the script wrote, trimmed of its newline.
        EXPECT_EQ(browser.awaitOpened(), "https://example.test/manual");
    }
}

TEST(KRInfoPanel, DrawsItsTextsOnNoBackgroundOfItsOwn)
{
    KRInfoPanel page;
    page.setSize(1067, 732);
    const auto image = KRUiTest::render(page);

    // A transparent corner shows that the page fills no background.
    EXPECT_EQ(image.getPixelAt(3, 3).getAlpha(), 0) << "the editor's panel shows through";
    EXPECT_GT(KRUiTest::countPixels(image, KRColours::greenText), 20) << "the version";
    EXPECT_GT(KRUiTest::countPixels(image, KRColours::whiteText), 20) << "the title and the prompt";
    // Only these rows are searched for the inactive text colour.
    EXPECT_GT(KRUiTest::countPixels(image.getClippedImage({0, 481, 1067, 70}), KRColours::whiteInactiveText),
              20)
        << "the credits and the thanks";
    // A line at a half-pixel x spreads over columns 201 and 202. Column 202, just inside the
    // second button's left edge, must be mostly opaque and close to the separator's red of 0x5B.
    EXPECT_GT(image.getPixelAt(202, 300).getAlpha(), 100) << "a separator at x 201.5";
    EXPECT_NEAR(image.getPixelAt(202, 300).getRed(), 0x5B, 3);
}
