/*
 * Tests the step grid (KRSlidersSequencer) against a real test instance, in four areas: mouse
 * gestures over the bar columns, density cells, linked left and right grids, and layout, beats and
 * the playing column. The StepGrid fixture writes steps straight into the sequencer with setStep
 * and builds grids with makeGrid. Each test then drives the grid through KRUiTest gestures or
 * clicks, or calls timerCallback directly. It compares the sequencer's steps, the sliders' values
 * and properties, and rendered pixel colours. KRUndoSteps marks the action manager's history
 * before an edit so the test can count the undo steps the edit left. GridInAnEditor instead runs
 * the processor's processBlock and waits for the editor grid's own timer to pick up the engine's
 * current step.
 */
#include "core/KRColours.h"
#include "core/KRGlobal.h"
#include "support/KREditorFixture.h"
#include "support/KRTestInstance.h"
#include "support/KRTestPictures.h"
#include "support/KRUiTestHelpers.h"
#include "support/KRUndoSteps.h"
#include "ui/panels/KRSequencerPanel.h"
#include "ui/panels/KRSlidersSequencer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using Points = std::vector<juce::Point<float>>;

/** A real instance with a silent, unlocked pattern and step grids on it. Grids of 320 x 200 and
    16 steps have 20-pixel columns and a 176-pixel bar area over 24-pixel density cells. */
class StepGrid : public ::testing::Test
{
protected:
    // Every test starts from the sequencer's reset state, before any grid exists.
    void SetUp() override { seq.reset(); }

    // `left` picks the side whose steps the grid shows; the tests below match it with
    // seq.stepsLeft or stepsRight. The size is set before returning, so the column bounds are
    // already laid out, and the caller owns the grid and drops it with reset.
    std::unique_ptr<KRSlidersSequencer> makeGrid(bool left, int width = 320, int height = 200)
    {
        auto grid = std::make_unique<KRSlidersSequencer>(left, t.manager);
        grid->setSize(width, height);
        return grid;
    }

    // Writes level i into step i of one side, unlocked and with density 1. Steps past the end of
    // the list keep what they had, so {1, 0, 0, 1} touches only steps 0 to 3.
    void setLevels(bool left, const std::vector<double>& levels)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            seq.setStep(left, (juce::uint8)i, {false, levels[i], 1}, true);
    }

    // Copies the whole step first so that only its density changes when it is written back.
    void setDensity(bool left, int step, int density)
    {
        auto s = (left ? seq.stepsLeft : seq.stepsRight)[(size_t)step];
        s.density = (juce::uint8)density;
        seq.setStep(left, (juce::uint8)step, s, true);
    }

    // Reads the left side only, which is the side every gesture test edits.
    std::vector<double> levels(size_t count) const
    {
        std::vector<double> result;
        for (size_t i = 0; i < count; ++i)
            result.push_back(seq.stepsLeft[i].volume);
        return result;
    }

    // Scans all 64 left steps, so the result is in ascending order and compares directly with a
    // row's `locked` list.
    std::vector<int> lockedSteps() const
    {
        std::vector<int> result;
        for (int i = 0; i < 64; ++i)
            if (seq.stepsLeft[(size_t)i].lock)
                result.push_back(i);
        return result;
    }

    // Centre of a 20-pixel column, for example step 3 gives x = 70. The default y of 100 lies
    // inside the 176-pixel bar area.
    static juce::Point<float> column(int step, float y = 100.0f) { return {20.0f * (float)step + 10.0f, y}; }

    KRTestInstance t;
    KRSequencer& seq = t.sequencer;
    KRActionManager& history = t.manager.actionManager;
    KRUndoSteps undoSteps{t.manager};
};
} // namespace

//==============================================================================
TEST_F(StepGrid, EachGestureEditsTheStepsItCrossesAsOneUndoStep)
{
    // `lockEdit` and `flow` set the sequencer's modes before the grid is built. `after` gives the
    // expected levels of the first steps only, and every later step is expected to keep its
    // `before` value.
    struct Row
    {
        const char* name;
        bool lockEdit, flow;
        std::vector<double> before;
        Points points;
        std::vector<double> after;
        std::vector<int> locked;
    };

    // Worked flow row: bars span y 0 to 176, so y 190 gives 0, y -20 clamps to 1 and y 44 gives 1
    // - 44/176 = 0.75. In gate rows the first step pressed decides the whole gesture, so step 3,
    // audible at 1, is erased too. In the second flow row both points fall in column 0, so step 0
    // ends at 0.75 and no other step moves.
    const Row rows[] = {
        {"press on audible erases",
         false,
         false,
         {1, 0, 0, 1},
         {column(0), column(1), column(2), column(3)},
         {0, 0, 0, 0},
         {}},
        {"press on silent draws",
         false,
         false,
         {0, 1, 1, 1},
         {column(0), column(1), column(2), column(3)},
         {1, 1, 1, 1},
         {}},
        {"exactly 0.01 is audible",
         false,
         false,
         {0.01, 0, 1},
         {column(0), column(1), column(2)},
         {0, 0, 0},
         {}},
        {"just below 0.01 is silent", false, false, {0.0099, 1}, {column(0), column(1)}, {1, 1}, {}},
        {"off the right edge is the last step",
         false,
         false,
         {},
         {column(14), {400.0f, 100.0f}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1},
         {}},
        {"off the left edge is step 0", false, false, {}, {column(1), {-50.0f, 100.0f}}, {1, 1}, {}},
        {"flow: below the bars 0, above the grid 1, between in proportion",
         false,
         true,
         {0.5, 0.5, 0.5},
         {{10.0f, 190.0f}, {30.0f, -20.0f}, {50.0f, 44.0f}},
         {0, 1, 0.75},
         {}},
        {"flow: every movement sets the level again",
         false,
         true,
         {0.5},
         {{5.0f, 88.0f}, {15.0f, 44.0f}},
         {0.75},
         {}},
        {"lock edit wins over gate mode",
         true,
         false,
         {1, 0, 1},
         {column(0), column(1), column(2)},
         {1, 0, 1},
         {0, 1, 2}},
        {"lock edit wins over flow mode",
         true,
         true,
         {1, 0},
         {{10.0f, 190.0f}, {30.0f, 190.0f}},
         {1, 0},
         {0, 1}},
        {"re-entering a column toggles it again",
         true,
         false,
         {},
         {column(0), column(1), column(0)},
         {},
         {1}},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts clean and builds its own grid, so one row's levels and modes cannot leak
        // into the next.
        seq.reset();
        seq.setFlowMode(row.flow, false);
        seq.setLockStepsActive(row.lockEdit, false);
        auto grid = makeGrid(true);
        // The grid's gate mode is expected to be the opposite of the sequencer's flow mode at the
        // moment it is built.
        ASSERT_EQ(grid->gateMode, !row.flow);

        setLevels(true, row.before);
        const auto before = levels(16);
        // Marked after the levels are set, so the undo checks below count only the gesture.
        undoSteps.mark();

        KRUiTest::gesture(*grid, row.points);

        // Pads the row's expected levels with the unchanged `before` values, up to 16 steps.
        auto expected = row.after;
        for (size_t i = expected.size(); i < 16; ++i)
            expected.push_back(before[i]);
        const auto after = levels(16);
        for (size_t i = 0; i < 16; ++i)
        {
            EXPECT_NEAR(after[i], expected[i], 1e-6) << "step " << i;
            // The slider is checked with a looser tolerance than the stored level.
            EXPECT_NEAR(grid->getStepSlider((int)i).getValue(), expected[i], 0.001) << "step " << i;
        }
        EXPECT_EQ(lockedSteps(), row.locked);
        for (int step : row.locked)
            EXPECT_TRUE((bool)grid->getStepSlider(step).getProperties()["lock"]);

        // One undo brings the levels back; the history never overwrites a step that is locked
        // now, so the new locks stay.
        history.undo();
        EXPECT_EQ(levels(16), before);
        EXPECT_EQ(lockedSteps(), row.locked);
        EXPECT_TRUE(undoSteps.markInForce()) << "the gesture left no undo step";
        history.undo();
        EXPECT_FALSE(undoSteps.markInForce()) << "the gesture left more than one undo step";

        // Clears the locks this row made, so the next row's lockedSteps comparison starts from
        // none.
        seq.resetLockSteps();
    }
}

TEST_F(StepGrid, DensityCellsStepOnClickAndFollowDragsByFiftyPixels)
{
    auto grid = makeGrid(true);
    auto& cell = grid->getDensitySlider(2);
    // In the cell's own coordinates: the middle of a 20-pixel column and of a 24-pixel density
    // cell.
    const juce::Point<float> centre(10.0f, 12.0f);

    // A plain click steps 1 -> 2 -> 3 -> 4 -> 1, each one undo step.
    for (int from = 1; from <= 4; ++from)
    {
        setDensity(true, 2, from);
        undoSteps.mark();
        KRUiTest::click(cell, centre);
        // The click cycles density 1 to 4 and wraps back to 1 after 4.
        const int next = from == 4 ? 1 : from + 1;
        EXPECT_EQ(seq.stepsLeft[2].density, next) << "from " << from;
        EXPECT_EQ(cell.getValue(), next) << "from " << from;
        // Counting the steps back to the mark also undoes them, which is why the next line finds
        // the density at `from` again.
        EXPECT_EQ(undoSteps.stepsBackToMark(), 1) << "from " << from;
        EXPECT_EQ(seq.stepsLeft[2].density, from);
    }

    struct Drag
    {
        std::vector<float> dy; // vertical offsets from the press, upwards negative
        int density;
    };
    // At 50 pixels per unit upwards from a start of 1: -100 gives 3, and -300 would give 7 but is
    // held at 4. Only the last position counts, so {0, -100, -50} ends at 2.
    const Drag drags[] = {
        {{0, -50}, 2},      // 150 pixels for the range: 50 per unit
        {{0, -100}, 3},     //
        {{0, -300}, 4},     // held at the top
        {{0, -50, 0}, 1},   // back to the start value: a drag, not a click
        {{0, -100, -50}, 2} //
    };
    for (const auto& drag : drags)
    {
        // Every drag starts from density 1 on the same cell.
        setDensity(true, 2, 1);
        undoSteps.mark();
        Points points;
        for (float dy : drag.dy)
            points.push_back(centre.translated(0.0f, dy));
        KRUiTest::gesture(cell, points);
        EXPECT_EQ(seq.stepsLeft[2].density, drag.density) << drag.dy.back();
        EXPECT_EQ(undoSteps.stepsBackToMark(), 1) << drag.dy.back();
    }
}

TEST_F(StepGrid, DensityEditOfALockedStepSnapsBack)
{
    auto grid = makeGrid(true);
    auto& cell = grid->getDensitySlider(3);
    seq.setLockForStep(true, 3);

    // A 50-pixel drag up would raise the density to 2, but the lock holds the step. The cell
    // itself also shows 1 again, not just the stored step.
    KRUiTest::gesture(cell, {{10.0f, 12.0f}, {10.0f, -38.0f}});
    EXPECT_EQ(seq.stepsLeft[3].density, 1);
    EXPECT_EQ(cell.getValue(), 1.0);

    KRUiTest::click(cell, {10.0f, 12.0f});
    EXPECT_EQ(seq.stepsLeft[3].density, 1);
    EXPECT_EQ(cell.getValue(), 1.0);
}

TEST_F(StepGrid, LinkedEditsRefreshBothGrids)
{
    auto left = makeGrid(true);
    auto right = makeGrid(false);
    // Linking is switched on after both grids exist, so the grids must follow the link flag as it
    // changes.
    seq.setLinkSequencersActive(true, false);

    // Columns 0 and 1 are silent after reset, so this gesture draws them at 1.
    KRUiTest::gesture(*left, {column(0), column(1)});
    // 50 pixels up from density 1 gives 2.
    KRUiTest::gesture(left->getDensitySlider(5), {{10.0f, 12.0f}, {10.0f, -38.0f}});
    for (auto* grid : {left.get(), right.get()})
    {
        EXPECT_EQ(grid->getStepSlider(0).getValue(), 1.0);
        EXPECT_EQ(grid->getStepSlider(1).getValue(), 1.0);
        EXPECT_EQ(grid->getDensitySlider(5).getValue(), 2.0);
        // The step slider carries the density as its subdivision property, and both grids carry
        // it.
        EXPECT_EQ((int)grid->getStepSlider(5).getProperties()[KRGlobal::subdivisionProps], 2);
    }

    // A linked lock arrives once, for the edited side; both grids show it.
    seq.setLockStepsActive(true, false);
    // Lock edit is on, so a click toggles the lock on step 4 instead of changing its level.
    KRUiTest::click(*right, column(4));
    EXPECT_TRUE(seq.stepsLeft[4].lock && seq.stepsRight[4].lock);
    EXPECT_TRUE((bool)left->getStepSlider(4).getProperties()["lock"]);
    EXPECT_TRUE((bool)right->getStepSlider(4).getProperties()["lock"]);

    // Unlinked, each grid shows only its own side.
    seq.setLinkSequencersActive(false, false);
    KRUiTest::click(*right, column(6));
    EXPECT_TRUE((bool)right->getStepSlider(6).getProperties()["lock"]);
    EXPECT_FALSE((bool)left->getStepSlider(6).getProperties()["lock"]);
    seq.setLockStepsActive(false, false);
    // With lock edit off, a press on the silent step 8 draws it at 1 on the right side only.
    KRUiTest::gesture(*right, {column(8)});
    EXPECT_EQ(right->getStepSlider(8).getValue(), 1.0);
    EXPECT_EQ(left->getStepSlider(8).getValue(), 0.0);
}

TEST_F(StepGrid, BeatsFallOnEveryFourthStepOrEveryThirdInTriplets)
{
    auto grid = makeGrid(true);
    auto beats = [&grid]
    {
        std::vector<int> result;
        for (int i = 0; i < 12; ++i)
            if ((bool)grid->getDensitySlider(i).getProperties()["isBeat"])
                result.push_back(i);
        return result;
    };

    // The default note length and eighths mark every fourth cell; sixteenth triplets mark every
    // third.
    EXPECT_EQ(beats(), (std::vector<int>{0, 4, 8}));
    seq.setQuantization(KRNoteLength::sixteenthTriplet, false);
    EXPECT_EQ(beats(), (std::vector<int>{0, 3, 6, 9}));
    seq.setQuantization(KRNoteLength::eighth, false);
    EXPECT_EQ(beats(), (std::vector<int>{0, 4, 8}));
}

TEST_F(StepGrid, ColumnsShareTheirEdgesAndOnlyTheFirstNGetBounds)
{
    for (int n : {2, 16, 17, 64})
        for (int width : {970, 436})
        {
            SCOPED_TRACE(juce::String(n) + " steps, " + juce::String(width) + " px");
            seq.setNumOfSteps((juce::uint8)n, false, true, false);
            auto grid = makeGrid(true, width, 366);

            // 0.88 * 366 = 322.08, which rounds to 322. The same ratio gives the 176-pixel bar
            // area of a 200-pixel grid.
            const int barBottom = juce::roundToInt(0.88f * 366.0f);
            int x = 0;
            // All 64 columns always exist. Those at or past the step count stay visible but are
            // given empty bounds.
            for (int i = 0; i < 64; ++i)
            {
                const auto bar = grid->getStepSlider(i).getBounds();
                const auto cell = grid->getDensitySlider(i).getBounds();
                EXPECT_TRUE(grid->getStepSlider(i).isVisible());
                if (i >= n)
                {
                    EXPECT_TRUE(bar.isEmpty() && cell.isEmpty()) << "column " << i;
                    continue;
                }

                // Columns abut: each starts where the one before it ended.
                EXPECT_EQ(bar.getX(), x) << "column " << i;
                // Widths differ by at most one pixel. For example 970 / 17 = 57 remainder 1, so
                // one of the 17 columns is 58 pixels wide.
                EXPECT_GE(bar.getWidth(), width / n) << "column " << i;
                EXPECT_LE(bar.getWidth(), width / n + 1) << "column " << i;
                EXPECT_EQ(bar.getY(), 0);
                EXPECT_EQ(bar.getBottom(), barBottom);
                EXPECT_EQ(cell.getX(), bar.getX());
                EXPECT_EQ(cell.getRight(), bar.getRight());
                EXPECT_EQ(cell.getY(), barBottom);
                EXPECT_EQ(cell.getBottom(), 366);
                x = bar.getRight();
            }
            // The last right edge lands exactly on the grid's width, so no rounding remainder is
            // left over.
            EXPECT_EQ(x, width);
        }
}

TEST_F(StepGrid, FollowsStepCountAndRange)
{
    auto grid = makeGrid(true);

    seq.setNumOfSteps(8, false, true, false);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(grid->getStepSlider(i).isVisible(), i < 8) << i;
        EXPECT_EQ(grid->getDensitySlider(i).isVisible(), i < 8) << i;
    }
    // 320 pixels over 8 steps gives 40-pixel columns, so column 7 starts at 280.
    EXPECT_EQ(grid->getStepSlider(7).getBounds(), juce::Rectangle<int>(280, 0, 40, 176));
    EXPECT_EQ(grid->stepAt(279.0f), 6);
    EXPECT_EQ(grid->stepAt(280.0f), 7);

    // The range is inclusive at both ends, so steps 2 to 5 are flagged.
    seq.setSequenceRange({2, 5}, false);
    for (int i = 0; i < 8; ++i)
    {
        const bool inRange = i >= 2 && i <= 5;
        EXPECT_EQ((bool)grid->getStepSlider(i).getProperties()["inRange"], inRange) << i;
        EXPECT_EQ((bool)grid->getDensitySlider(i).getProperties()["inRange"], inRange) << i;
    }
}

TEST_F(StepGrid, PlayingColumnFollowsTheEngineEveryTick)
{
    setLevels(true, std::vector<double>(16, 1.0));
    auto grid = makeGrid(true);
    // x = 110 falls in column 5 (100 to 120). y 100 is in the bar area and y 190 is in the density
    // cells.
    const juce::Point<int> bar(110, 100), cell(110, 190);

    seq.currentStep = 5;
    // The test sets the engine's step and then calls the grid's timer by hand instead of waiting
    // for it.
    grid->timerCallback();
    EXPECT_EQ(grid->getPlayingStep(), 5);
    auto image = KRUiTest::render(*grid);
    EXPECT_EQ(image.getPixelAt(bar.x, bar.y), KRColours::playheadStep);
    EXPECT_NE(image.getPixelAt(cell.x, cell.y), KRColours::playheadStep);
    // Column 4 keeps the plain slider colour, so only the playing column is painted.
    EXPECT_EQ(image.getPixelAt(90, 100), KRColours::sequencerSlider);

    // A change of step length drops the column until the next tick.
    seq.setQuantization(KRNoteLength::sixteenthTriplet, false);
    EXPECT_EQ(grid->getPlayingStep(), -1);
    grid->timerCallback();
    EXPECT_EQ(grid->getPlayingStep(), 5);

    // Stopped: nothing is painted over.
    seq.currentStep = -1;
    grid->timerCallback();
    EXPECT_EQ(grid->getPlayingStep(), -1);
    image = KRUiTest::render(*grid);
    EXPECT_EQ(image.getPixelAt(bar.x, bar.y), KRColours::sequencerSlider);

    // After the step count shrinks, a step beyond it (reported for one more block) paints
    // nothing, although its column kept its old bounds.
    seq.setNumOfSteps(8, false, true, false);
    // Step 12 is beyond the new count of 8 steps.
    seq.currentStep = 12;
    grid->timerCallback();
    image = KRUiTest::render(*grid);
    for (int x = 0; x < 320; x += 5)
        EXPECT_NE(image.getPixelAt(x, 100), KRColours::playheadStep) << x;
}

//==============================================================================
TEST_F(StepGrid, LookAtIt)
{
    // Each picture shows a grid, with the playing column only where the grid's timer has looked
    // at the engine's step; written for people to look at where a folder is named.
    const auto check = [](const juce::Image& drawn, const juce::String& name, bool playing)
    {
        // Every picture must be drawn, and it must show the playing colour exactly when `playing`
        // says so.
        SCOPED_TRACE(name);
        EXPECT_FALSE(KRUiTest::isBlank(drawn));
        EXPECT_EQ(KRUiTest::countPixels(drawn, KRColours::playheadStep) > 0, playing);
        return drawn;
    };
    const auto written = [](const juce::Image& picture, const juce::String& name)
    {
        const auto file = KRTestPictures::write(picture, name);
        // The file must exist only when OSTINEL_TEST_OUTPUT is set; otherwise the result of the
        // write is not checked.
        if (juce::SystemStats::getEnvironmentVariable("OSTINEL_TEST_OUTPUT", {}).isNotEmpty())
        {
            EXPECT_TRUE(file.existsAsFile()) << name;
        }
    };

    // A 16-step mono grid: range 4..9, locks in and out of the range, densities 1 to 4, flow
    // levels and a playing column.
    seq.setSequenceRange({4, 9}, false);
    const double levelsMono[16] = {1, 0.8, 1, 0, 1, 0.6, 1, 1, 0.3, 1, 0, 1, 0.9, 1, 0.5, 1};
    for (int i = 0; i < 16; ++i)
        seq.setStep(true, (juce::uint8)i, {false, levelsMono[i], (juce::uint8)(1 + i % 4)}, true);
    for (int i : {2, 5, 9, 12})
        seq.setLockForStep(true, (juce::uint8)i);
    seq.currentStep = 7;

    auto mono = makeGrid(true, 970, 366);
    mono->timerCallback();
    written(check(KRUiTest::render(*mono), "mono", true), "step-grid-mono-16");
    mono.reset();

    // Stereo, 64 steps, two grids of 970 x 183; then 64 steps at 436 pixels.
    seq.setNumOfSteps(64, false, true, false);
    // A fixed seed gives the same pattern, and so the same pictures, on every run.
    juce::Random random(7);
    for (int i = 0; i < 64; ++i)
    {
        for (bool left : {true, false})
        {
            // About one step in three is silent.
            const double level = random.nextInt(3) == 0 ? 0.0 : 1.0;
            seq.setStep(left, (juce::uint8)i, {false, level, (juce::uint8)(1 + random.nextInt(4))}, true);
        }
    }
    for (int i : {3, 17, 40, 41})
        seq.setLockForStep(true, (juce::uint8)i);
    seq.currentStep = 20;

    auto left = makeGrid(true, 970, 183);
    auto right = makeGrid(false, 970, 183);
    left->timerCallback();
    right->timerCallback();
    const juce::Array<juce::Image> sides{check(KRUiTest::render(*left), "left", true),
                                         check(KRUiTest::render(*right), "right", true)};
    EXPECT_GT(KRUiTest::differingPixels(sides[0], sides[1]), 0) << "the sides hold different steps";
    // The stacked picture must hold each side unchanged at its own offset, on the dark background.
    const auto stereo = KRTestPictures::stack(sides, KRColours::darkSequencerBackground);
    for (int i = 0; i < sides.size(); ++i)
        EXPECT_EQ(KRTestPictures::differingFrom(stereo, KRTestPictures::stackedAt(sides, i), sides[i],
                                                KRColours::darkSequencerBackground),
                  0)
            << "side " << i;
    written(stereo, "step-grid-stereo-64");

    auto narrow = makeGrid(true, 436, 183);
    narrow->timerCallback();
    written(check(KRUiTest::render(*narrow), "narrow", true), "step-grid-64-narrow");

    // Triplet lengths: beats on every third cell.
    seq.setNumOfSteps(24, false, true, false);
    seq.setQuantization(KRNoteLength::sixteenthTriplet, false);
    // Widens the range to all 24 steps.
    seq.setSequenceRange({0, (juce::uint8)(seq.numOfSteps - 1)}, false);
    auto triplets = makeGrid(true, 970, 183);
    // The timer is not called here, so no playing column is expected.
    written(check(KRUiTest::render(*triplets), "triplets", false), "step-grid-triplets");
}

//==============================================================================
namespace
{
class GridInAnEditor : public EditorFixture
{
protected:
    /** Runs one block of the processor as a host would, the transport playing or not. */
    void runBlock(bool playing)
    {
        // Turning host sync off lets the instance's own playhead decide whether the block plays.
        playhead().setSyncToHost(false, true);
        playhead().setPlaying(playing, true);
        auto& processor = instance->processor;
        // Prepared again before every block, at 48 kHz with 512 samples.
        processor.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> buffer(2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        // The callback lock is held around processBlock, as a host would hold it.
        const juce::ScopedLock sl(processor.getCallbackLock());
        processor.processBlock(buffer, midi);
    }

    /** How many pixels of the left grid are drawn in the playing colour once the grid's own
        timer has polled the engine's playing step. */
    int playingPixels()
    {
        auto& grid = *editor->sequencerPanel->leftGrid;
        // Waits for the grid's own timer rather than calling it, so this also checks that the
        // editor's grid polls the engine.
        EXPECT_TRUE(KRWait::until([&] { return grid.getPlayingStep() == sequencer().currentStep.load(); }))
            << "the grid shows step " << grid.getPlayingStep() << ", the engine plays "
            << sequencer().currentStep.load();
        return KRUiTest::countPixels(grid.createComponentSnapshot(grid.getLocalBounds()),
                                     KRColours::playheadStep);
    }
};
} // namespace

// Before any block the engine reports -1 and nothing is painted. A playing block moves it to step
// 0, and a stopped block returns it to -1.
TEST_F(GridInAnEditor, DrawsNoPlayingStepUntilTheTransportHasRun)
{
    auto& grid = *editor->sequencerPanel->leftGrid;
    EXPECT_EQ(grid.getPlayingStep(), -1);
    EXPECT_EQ(playingPixels(), 0);

    runBlock(true);
    ASSERT_EQ(sequencer().currentStep.load(), 0);
    EXPECT_GT(playingPixels(), 0);
    EXPECT_EQ(grid.getPlayingStep(), 0);

    runBlock(false);
    ASSERT_EQ(sequencer().currentStep.load(), -1);
    EXPECT_EQ(playingPixels(), 0);
}
