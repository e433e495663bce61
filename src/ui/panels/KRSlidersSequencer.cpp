#include "ui/panels/KRSlidersSequencer.h"

#include "core/KRColours.h"
#include "core/KRManager.h"
#include "ui/panels/KRLeftButtonOnly.h"
#include "ui/panels/KRStepProperties.h"

#include <cmath>

namespace
{
constexpr int numColumns = 64;
constexpr int playingMargin = 4; // the playing column's repaint reaches this far left and right

bool inRange(int step, int start, int end)
{
    return start <= step && step <= end;
}

bool isBeat(int step, bool isTriplet)
{
    return step % (isTriplet ? 3 : 4) == 0;
}

void hideValueBox(juce::Slider& slider)
{
    slider.setSliderStyle(juce::Slider::LinearBarVertical);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000u));
}
} // namespace

KRSlidersSequencer::KRSlidersSequencer(bool left, KRManager& m)
    : isLeft(left), manager(m), sequencer(*m.sequencer)
{
    setOpaque(true);

    for (int i = 0; i < numColumns; ++i)
    {
        const bool stepInRange = inRange(i, sequencer.sequenceStart, sequencer.sequenceEnd);

        auto& step = stepSliders[(size_t)i];
        step = std::make_unique<juce::Slider>();
        hideValueBox(*step);
        step->setRange(0.0, 1.0, 0.001);
        step->setInterceptsMouseClicks(false, false);
        step->setLookAndFeel(&sequencerSliderLAF);
        step->getProperties().set(KRStepProperties::inRange, stepInRange);
        addAndMakeVisible(*step);

        auto& cell = densitySliders[(size_t)i];
        cell = std::make_unique<KRDensitySlider>(manager);
        hideValueBox(*cell);
        cell->setRange(1.0, 4.0, 1.0);
        cell->setColour(juce::Slider::textBoxTextColourId, KRColours::whiteActiveText);
        cell->setMouseDragSensitivity(150);
        cell->setSliderSnapsToMousePosition(false);
        cell->setLookAndFeel(&densitySliderLAF);
        cell->getProperties().set(KRStepProperties::inRange, stepInRange);
        cell->getProperties().set(KRStepProperties::isBeat, isBeat(i, false));
        addAndMakeVisible(*cell);

        auto* cellPtr = cell.get();
        cell->onValueChange = [this, i, cellPtr]
        {
            const auto density = (int)cellPtr->getValue();
            if (changesStep((juce::uint8)i, [density](const KRStep& s) { return s.density != density; }))
                cellPtr->openStep();

            sequencer.setDensityForSlider(isLeft, (juce::uint8)i, density);
        };
    }

    // The step bars take no clicks, so a press in the bar area reaches the grid while a press on a
    // density cell reaches the cell.
    setInterceptsMouseClicks(true, false);

    quantizationChanged(sequencer.quantization, sequencer.isTriplet);
    startTimer(16);
    sequencesWereUpdated();
    gateMode = !sequencer.flowMode;
    sequencer.listeners.add(this);
}

KRSlidersSequencer::~KRSlidersSequencer()
{
    stopTimer();
    sequencer.listeners.remove(this);

    // A gesture cut short by closing the editor still ends its step.
    if (stepOpen)
        manager.actionManager.endAction();

    for (int i = 0; i < numColumns; ++i)
    {
        stepSliders[(size_t)i]->setLookAndFeel(nullptr);
        densitySliders[(size_t)i]->setLookAndFeel(nullptr);
    }

    for (auto& s : stepSliders)
        s.reset();
    for (auto& d : densitySliders)
        d.reset();
}

KRSteps KRSlidersSequencer::side() const
{
    // A copy made under the sequencer's lock: the audio thread (a learned remix) and a host
    // thread (a state load) write the steps while the grid reads them.
    return sequencer.getSteps(isLeft);
}

void KRSlidersSequencer::resetDensity()
{
    for (auto& step : stepSliders)
    {
        step->getProperties().set(KRStepProperties::density, 1);
        step->repaint();
    }
}

//==============================================================================
void KRSlidersSequencer::paint(juce::Graphics& g)
{
    g.fillAll(KRColours::darkerSequencerBackground);
}

void KRSlidersSequencer::paintOverChildren(juce::Graphics& g)
{
    if (playingStep < 0 || playingStep >= numColumns)
        return;

    // A column beyond the step count keeps the bounds it had before the count shrank; the audio
    // thread may still report such a step for a block.
    const auto& bar = *stepSliders[(size_t)playingStep];
    const auto bounds = bar.getBounds().toFloat();
    if (!bar.isVisible() || !g.getClipBounds().toFloat().intersects(bounds))
        return;

    g.setColour(KRColours::playheadStep);
    g.fillRect(bounds);
}

void KRSlidersSequencer::resized()
{
    const int n = sequencer.numOfSteps;
    if (n == 0)
        return;

    const auto width = (float)getWidth();
    const auto height = (float)getHeight();
    const float column = std::max(width / (float)n, 0.0f);
    const int barBottom = juce::roundToInt(0.88f * height);
    const int cellBottom = juce::roundToInt(height);

    // Each edge is rounded by itself, so neighbouring columns share their edge: no gaps.
    float left = 0.0f;
    for (int i = 0; i < n && i < numColumns; ++i)
    {
        const float right = left + std::min(column, width - left);
        const int x0 = juce::roundToInt(left);
        const int x1 = juce::roundToInt(right);

        stepSliders[(size_t)i]->setBounds(juce::Rectangle<int>::leftTopRightBottom(x0, 0, x1, barBottom));
        densitySliders[(size_t)i]->setBounds(
            juce::Rectangle<int>::leftTopRightBottom(x0, barBottom, x1, cellBottom));
        left = right;
    }
}

//==============================================================================
int KRSlidersSequencer::stepAt(float x) const
{
    const int n = sequencer.numOfSteps;
    if (n == 0)
        return 0;

    const double column = (double)getWidth() / (double)n;
    const double s = std::floor((double)x / column);
    return (int)juce::jlimit(0.0, (double)(n - 1), std::isnan(s) ? 0.0 : s);
}

bool KRSlidersSequencer::changesStep(juce::uint8 step,
                                     const std::function<bool(const KRStep&)>& differs) const
{
    const auto changes = [&differs, step](const KRSteps& steps)
    { return !steps[step].lock && differs(steps[step]); };
    return changes(side()) || (sequencer.linkSequencersActive && changes(sequencer.getSteps(!isLeft)));
}

void KRSlidersSequencer::openStep()
{
    if (!std::exchange(stepOpen, true))
        manager.actionManager.startAction();
}

void KRSlidersSequencer::mouseDown(const juce::MouseEvent& e)
{
    // The right button belongs to the MIDI-learn menu: only the left one draws.
    pressHandled = KRLeftButtonOnly<juce::Component>::isLeftButtonAlone(e.mods);
    if (pressHandled)
        editAt(e.position);
}

void KRSlidersSequencer::mouseDrag(const juce::MouseEvent& e)
{
    if (pressHandled)
        editAt(e.position);
}

void KRSlidersSequencer::mouseUp(const juce::MouseEvent&)
{
    pressHandled = false;

    if (std::exchange(stepOpen, false))
        manager.actionManager.endAction();

    lastEditedStep = 255;
}

void KRSlidersSequencer::editAt(juce::Point<float> position)
{
    if (sequencer.numOfSteps == 0)
        return;

    const auto step = (juce::uint8)stepAt(position.x);

    // Lock editing wins over both drawing modes: each column entered toggles once.
    if (sequencer.lockStepsActive)
    {
        if (step != lastEditedStep)
        {
            openStep();
            sequencer.setLockForStep(isLeft, step);
            lastEditedStep = step;
        }
        return;
    }

    if (!gateMode)
    {
        // The top of the bar area is full level, its bottom edge and anything below silence.
        const auto barHeight = (float)stepSliders[0]->getHeight();
        if (barHeight <= 0.0f)
            return;

        const float y = juce::jlimit(0.0f, barHeight, position.y);
        const auto level = (double)((barHeight - y) / barHeight);
        if (changesStep(step, [level](const KRStep& s) { return s.volume != level; }))
            openStep();

        sequencer.setVolumeForSeqAndStep(isLeft, step, level);
        return;
    }

    if (step == lastEditedStep)
        return;

    // The first step decides what the whole gesture does: one that starts on an audible step
    // erases, one that starts on a silent step draws. The threshold is 0.01 in single precision,
    // so a level of exactly 0.01 counts as audible.
    if (lastEditedStep == 255)
        eraseGesture = side()[step].volume > (double)0.01f;

    lastEditedStep = step;
    const auto level = eraseGesture ? 0.0 : 1.0;
    if (changesStep(step, [level](const KRStep& s) { return s.volume != level; }))
        openStep();

    sequencer.setVolumeForSeqAndStep(isLeft, step, level);
}

//==============================================================================
void KRSlidersSequencer::repaintColumn(int step)
{
    if (step < 0 || step >= numColumns)
        return;

    const auto area = stepSliders[(size_t)step]->getBounds().expanded(playingMargin, 0);
    repaint(area.getIntersection(getLocalBounds()));
}

void KRSlidersSequencer::timerCallback()
{
    repaintColumn(playingStep);
    playingStep = sequencer.currentStep.load();
    repaintColumn(playingStep);
}

//==============================================================================
void KRSlidersSequencer::sequenceStepChanged(bool sideIsLeft, juce::uint8 step)
{
    if (sideIsLeft != isLeft || step >= numColumns)
        return;

    showStep(step, side()[step]);
}

void KRSlidersSequencer::showStep(juce::uint8 step, const KRStep& s)
{
    auto& bar = *stepSliders[step];
    auto& cell = *densitySliders[step];

    // A whole-sequence update refreshes every column, but an undo sends one per restored step:
    // only a column whose picture changes is repainted (a slider repaints itself when its value
    // changes).
    auto& props = bar.getProperties();
    const bool lockChanged = props.set(KRStepProperties::lock, s.lock);
    const bool densityChanged = props.set(KRStepProperties::density, (int)s.density);
    bar.setValue(s.volume, juce::dontSendNotification);
    cell.setValue((double)s.density, juce::dontSendNotification);

    if (lockChanged || densityChanged)
        bar.repaint();
}

void KRSlidersSequencer::sequencesWereUpdated()
{
    const auto steps = side();

    for (juce::uint8 i = 0; i < numColumns; ++i)
        showStep(i, steps[i]);
}

void KRSlidersSequencer::lockForStepChanged(bool sideIsLeft, juce::uint8 step)
{
    // A linked lock edit arrives once for both sides.
    if ((sideIsLeft != isLeft && !sequencer.linkSequencersActive) || step >= numColumns)
        return;

    auto& bar = *stepSliders[step];
    if (bar.getProperties().set(KRStepProperties::lock, side()[step].lock))
        bar.repaint();
}

void KRSlidersSequencer::numOfStepsChanged(juce::uint8)
{
    for (int i = 0; i < numColumns; ++i)
    {
        const bool shown = i < sequencer.numOfSteps;
        stepSliders[(size_t)i]->setVisible(shown);
        densitySliders[(size_t)i]->setVisible(shown);
    }

    resized();
}

void KRSlidersSequencer::sequenceRangeChanged(juce::Range<juce::uint8> range)
{
    for (int i = 0; i < numColumns; ++i)
    {
        const bool stepInRange = inRange(i, range.getStart(), range.getEnd());
        auto& bar = *stepSliders[(size_t)i];
        auto& cell = *densitySliders[(size_t)i];
        const bool barChanged = bar.getProperties().set(KRStepProperties::inRange, stepInRange);
        const bool cellChanged = cell.getProperties().set(KRStepProperties::inRange, stepInRange);

        if (bar.isVisible() && (barChanged || cellChanged))
        {
            bar.repaint();
            cell.repaint();
        }
    }
}

void KRSlidersSequencer::quantizationChanged(KRNoteLength, bool isTriplet)
{
    playingStep = -1;

    for (int i = 0; i < numColumns; ++i)
        densitySliders[(size_t)i]->getProperties().set(KRStepProperties::isBeat, isBeat(i, isTriplet));

    repaint();
}

void KRSlidersSequencer::flowModeChanged(bool flow)
{
    gateMode = !flow;
}
