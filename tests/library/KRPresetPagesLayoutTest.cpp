/*
 * Checks the pixel layout of five preset pages, each built alone from the test instance's manager
 * and sized as in the default editor. Each LayoutCase pairs a factory with a function that reads
 * its children's bounds in a fixed order, and lists the expected rectangles in that same order. A
 * second test checks that the quick-preset slots touch and differ in width by at most one pixel.
 */
#include "library/KRBottomPanel.h"
#include "library/KRLibraryPanel.h"
#include "library/KRPresetsList.h"
#include "support/KRTestInstance.h"
#include "ui/panels/KRHeaderPanel.h"
#include "ui/panels/KRPresetController.h"
#include "ui/panels/KRTransportComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

struct Placed
{
    // Child name, printed when that child's bounds differ.
    const char* child;
    Rect bounds;
};

/** A page built on its own at a size, and where its children must then be. */
struct LayoutCase
{
    const char* page;
    int width, height;
    std::function<std::unique_ptr<juce::Component>(KRManager&)> make;
    // Called after setSize, so it reads the bounds that resizing produced.
    std::function<std::vector<Placed>(juce::Component&)> placed;
    std::vector<Placed> expected;
};

template <class Page> Page& as(juce::Component& c)
{
    // A cast to a reference throws std::bad_cast on a wrong type, so a mismatched case fails
    // instead of reading a wrong object.
    return dynamic_cast<Page&>(c);
}

Rect slotArea(KRBottomPanel& bar)
{
    // front() needs at least one button; the union spans from the first slot's left edge to the
    // last slot's right edge.
    Rect area = bar.quickPresetButtons.front()->getBounds();
    for (auto& b : bar.quickPresetButtons)
        area = area.getUnion(b->getBounds());
    return area;
}

// Transport: 0 + 43 = 43 is tempo's x, 43 + 59 = 102 is sync's, and 102 + 38 = 140 fills the
// width.
const LayoutCase layoutCases[] = {
    {"transport",
     140,
     60,
     [](KRManager& m) { return std::make_unique<KRTransportComponent>(m); },
     [](juce::Component& c)
     {
         auto& t = as<KRTransportComponent>(c);
         return std::vector<Placed>{{"play", t.playButton->getBounds()},
                                    {"tempo", t.tempoSlider->getBounds()},
                                    {"sync", t.syncButton->getBounds()}};
     },
     {{"play", {0, 0, 43, 60}}, {"tempo", {43, 0, 59, 60}}, {"sync", {102, 0, 38, 60}}}},

    {"header",
     1035,
     60,
     [](KRManager& m) { return std::make_unique<KRHeaderPanel>(m); },
     [](juce::Component& c)
     {
         // Header: info ends at 983 + 42 = 1025, 10 px short of 1035. settings and midi step left
         // by 42, and undo ends at 716 + 35 = 751, where redo starts.
         auto& h = as<KRHeaderPanel>(c);
         return std::vector<Placed>{
             {"info", h.infoButton->getBounds()},     {"settings", h.settingsButton->getBounds()},
             {"midi", h.midiButton->getBounds()},     {"redo", h.redoButton->getBounds()},
             {"undo", h.undoButton->getBounds()},     {"presets", h.presetController->getBounds()},
             {"transport", h.transport->getBounds()}, {"logo", h.logoButton->getBounds()}};
     },
     {{"info", {983, 0, 42, 60}},
      {"settings", {941, 0, 42, 60}},
      {"midi", {899, 0, 42, 60}},
      {"redo", {751, 0, 35, 60}},
      {"undo", {716, 0, 35, 60}},
      {"presets", {380, 0, 323, 60}},
      {"transport", {234, 0, 140, 60}},
      {"logo", {0, 0, 161, 60}}}},

    {"preset controller",
     323,
     60,
     [](KRManager& m) { return std::make_unique<KRPresetController>(m); },
     [](juce::Component& c)
     {
         // Controller: each x is the previous right edge (1 + 40 = 41, ..., 286 + 29 = 315), and y
         // 16 with height 28 leaves 16 px above and below in 60.
         auto& p = as<KRPresetController>(c);
         return std::vector<Placed>{
             {"previous", p.previousButton->getBounds()}, {"name", p.presetNameButton->getBounds()},
             {"next", p.nextButton->getBounds()},         {"favourite", p.favouriteButton->getBounds()},
             {"library", p.libraryButton->getBounds()},   {"save", p.saveButton->getBounds()}};
     },
     {{"previous", {1, 16, 40, 28}},
      {"name", {41, 16, 151, 28}},
      {"next", {192, 16, 33, 28}},
      {"favourite", {225, 16, 35, 28}},
      {"library", {260, 16, 26, 28}},
      {"save", {286, 16, 29, 28}}}},

    {"quick-preset bar",
     1035,
     78,
     [](KRManager& m) { return std::make_unique<KRBottomPanel>(m); },
     [](juce::Component& c)
     {
         // The slot area ends at 31 + 972 = 1003, where clear-all starts, and clear-all ends at
         // 1030.
         auto& b = as<KRBottomPanel>(c);
         return std::vector<Placed>{{"slots", slotArea(b)}, {"clear all", b.clearAllButton->getBounds()}};
     },
     {{"slots", {31, 23, 972, 36}}, {"clear all", {1003, 23, 27, 36}}}},

    {"library page",
     1067,
     732,
     [](KRManager& m) { return std::make_unique<KRLibraryPanel>(m); },
     [](juce::Component& c)
     {
         // The row entry packs only the row height into a rectangle, so only that height, 23, is
         // compared.
         auto& l = as<KRLibraryPanel>(c);
         return std::vector<Placed>{{"name", l.nameEditor->getBounds()},
                                    {"dice", l.diceButton->getBounds()},
                                    {"save", l.saveButton->getBounds()},
                                    {"list", l.presetsList->getBounds()},
                                    {"row", {0, 0, 0, l.presetsList->listBox->getRowHeight()}},
                                    {"import", l.importButton->getBounds()},
                                    {"export", l.exportButton->getBounds()}};
     },
     {{"name", {307, 42, 453, 29}},
      {"dice", {728, 42, 29, 29}},
      {"save", {302, 77, 463, 39}},
      {"list", {323, 140, 421, 473}},
      {"row", {0, 0, 0, 23}},
      {"import", {302, 641, 231, 39}},
      {"export", {533, 641, 232, 39}}}},
};
} // namespace

TEST(KRPresetPagesLayout, PlacesEveryControlAtTheDefaultEditorSize)
{
    KRTestInstance instance;

    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE(c.page);
        auto page = c.make(instance.manager);
        // setSize calls resized, where the page places its children.
        page->setSize(c.width, c.height);

        const auto placed = c.placed(*page);
        // Stops this case before the loop below could index past the shorter vector.
        ASSERT_EQ(placed.size(), c.expected.size());

        // Children are matched by index, so placed and expected must list them in the same order.
        for (size_t i = 0; i < placed.size(); ++i)
            EXPECT_EQ(placed[i].bounds, c.expected[i].bounds) << placed[i].child;
    }
}

TEST(KRPresetPagesLayout, SixteenEqualSlotsSideBySide)
{
    KRTestInstance instance;
    KRBottomPanel bar(instance.manager);
    bar.setSize(1035, 78);

    // Written as i + 1 < size so an empty button list does not underflow the unsigned bound.
    for (size_t i = 0; i + 1 < bar.quickPresetButtons.size(); ++i)
    {
        const auto a = bar.quickPresetButtons[i]->getBounds();
        const auto b = bar.quickPresetButtons[i + 1]->getBounds();
        // Each slot's right edge must equal the next one's x: no gap and no overlap.
        EXPECT_EQ(a.getRight(), b.getX()) << i;
        // An area that does not split evenly gives widths differing by one pixel, which is
        // allowed.
        EXPECT_LE(std::abs(a.getWidth() - b.getWidth()), 1) << i;
    }
}
