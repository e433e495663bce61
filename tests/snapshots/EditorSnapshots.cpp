/*
 * Registers named snapshot scenes that open an instance's editor on the desktop at a given height
 * and page, put it into one state (a hovered button, a popup, a scrolled text box) and save
 * pictures of it through the snapshot context. Every loop pass builds its own ShownEditor, which
 * is destroyed at the end of the pass, so popups or state from one picture never reach the next.
 * The tooltip scene draws with the tooltip look in a plain component and does not use an editor.
 */
#include "core/KRColours.h"
#include "snapshots/KRShownEditor.h"
#include "snapshots/KRSnapshots.h"
#include "support/KRTestInstance.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KREditor.h"
#include "ui/toolkit/KRInfoPanel.h"
#include "ui/toolkit/KRTooltipWindow.h"

#include <memory>
#include <stdexcept>

namespace
{
using ShownEditor = KRShownEditor;

const KRSnapshots::Registration sizesScene("editor-sizes",
                                           [](KRSnapshots::Context& context)
                                           {
                                               // One picture per height, named after it:
                                               // editor-800, editor-307 and editor-972.
                                               for (const auto height : {800, 307, 972})
                                               {
                                                   ShownEditor shown(height);
                                                   shown.save(context, "editor-" + juce::String(height));
                                               }
                                           });

const KRSnapshots::Registration infoScene("editor-info",
                                          [](KRSnapshots::Context& context)
                                          {
                                              ShownEditor shown(800, KRExtraPanel::info);
                                              // Setting the state draws the videos button as
                                              // hovered without moving the mouse over it.
                                              shown.editor->infoPanel->videosButton->setState(
                                                  juce::Button::buttonOver);
                                              shown.save(context, "editor-info-videos-over");
                                          });

const KRSnapshots::Registration popupsScene(
    "editor-popups",
    [](KRSnapshots::Context& context)
    {
        // One progress value of 0.4 is shared by every popup added below, each getting the same
        // pointer.
        const auto progress = std::make_shared<double>(0.4);
        struct Shot
        {
            const char* name;
            KRPopupType type;
            const char* text;
            KRExtraPanel extra;
        };
        // Each shot's text becomes the popup's message; the settings shot uses \r\n line breaks,
        // and the controller shot is shown over the MIDI out page.
        const Shot shots[] = {
            {"editor-popup-load-failed", KRPopupType::presetLoadFailed, "Broken Beat 3", KRExtraPanel::none},
            {"editor-popup-overwrite", KRPopupType::confirmOverwritePreset, "Night Drive",
             KRExtraPanel::none},
            {"editor-popup-replace", KRPopupType::confirmReplacePresets,
             "/home/user/Music/Kerrowan/Ostinel 2/Presets/User/Night Drive.osnl\n"
             "/home/user/Music/Kerrowan/Ostinel 2/Presets/User/Broken Beat 3.osnl\n"
             "/home/user/Music/Kerrowan/Ostinel 2/Presets/User/Slow Tide.osnl\n",
             KRExtraPanel::none},
            {"editor-popup-importing", KRPopupType::importing, "", KRExtraPanel::none},
            {"editor-popup-over-midi-page", KRPopupType::controllerAlreadyMapped, "Generate",
             KRExtraPanel::midiOut},
            {"editor-popup-settings-unreadable", KRPopupType::settingsFileUnreadable,
             "/home/musician/.config/Kerrowan/Ostinel 2/state.krx\r\n\r\nIt is kept as "
             "state.krx.unreadable-20250131-093000. The defaults are used instead.",
             KRExtraPanel::none},
            {"editor-popup-backup-refused", KRPopupType::exportFailedWithReason,
             "\"/home/musician/Music/Kerrowan/Ostinel 2/Presets\" is the presets folder itself: a backup "
             "there would copy every preset onto itself. Please choose a folder outside the presets folder.",
             KRExtraPanel::none},
        };

        for (const auto& shot : shots)
        {
            // A fresh editor per shot, so each picture holds only that shot's popup over its own
            // extra panel.
            ShownEditor shown(800, shot.extra);
            shown.instance.manager.popupController.addPopupMessage(shot.type, shot.text, nullptr, progress);
            shown.save(context, shot.name);
        }
    });

/** The waiting box once its job has not moved for long: it offers to stop waiting. */
const KRSnapshots::Registration stuckScene(
    "editor-popup-importing-stuck",
    [](KRSnapshots::Context& context)
    {
        ShownEditor shown(800);
        auto& popups = shown.instance.manager.popupController;
        // The last argument reports how long the job has not moved; returning exactly
        // stopOfferedAfterMs makes the box reach the point where it offers the stop.
        popups.addPopupMessage(KRPopupType::importing, {}, nullptr, std::make_shared<double>(0.4),
                               [] { return KRPopupController::stopOfferedAfterMs; });

        // The stop button appears later, not during addPopupMessage; throwing fails the scene
        // rather than saving a box without it.
        if (!KRWait::until([&popups] { return popups.popups.back()->stopButton != nullptr; }))
            throw std::runtime_error("the stop button did not show");

        shown.save(context, "editor-popup-importing-stuck");
    });

/** A backup that failed on 1, 10 and 600 files under a long home folder, its paths grouped by
    reason below a heading each, at the top and scrolled to the end. */
const KRSnapshots::Registration backupFailedScene(
    "editor-popup-backup-failed",
    [](KRSnapshots::Context& context)
    {
        // Builds count paths numbered first to first + count - 1, one per line.
        const auto pathsFrom = [](int first, int count)
        {
            juce::StringArray paths;
            for (int i = first; i < first + count; ++i)
                paths.add("/home/a-musician-with-a-rather-long-account-name/Documents/Music Production/"
                          "Kerrowan/Ostinel 2/Presets/User/Night Drive " +
                          juce::String(i) + ".osnl");
            return paths.joinIntoString("\n");
        };

        for (const auto numPaths : {1, 10, 600})
        {
            // The first group takes all but a tenth of the paths: for 600 it holds paths 0 to 539
            // and the second group 540 to 599; for 10 it is 9 and 1.
            auto text = "Not copied, as their folder in the backup cannot be written:\n" +
                        pathsFrom(0, numPaths - numPaths / 10);
            // With 1 path the tenth is 0, so the picture shows the first group alone.
            if (numPaths / 10 > 0)
                text += "\n\nNot copied, as a library entry is kept at their name in the backup:\n" +
                        pathsFrom(numPaths - numPaths / 10, numPaths / 10);

            const auto name = "editor-popup-backup-failed-" + juce::String(numPaths);
            ShownEditor shown(800);
            auto& popups = shown.instance.manager.popupController;
            popups.addPopupMessage(KRPopupType::exportFailedWithReason, text, nullptr, nullptr);
            shown.save(context, name);

            // Scrolled to the end: the last group's last path is whole.
            auto& box = *popups.popups.back()->textBox;
            // Only text taller than its viewport gets a second picture; asking for a position at
            // the full text height brings the end into view.
            if (box.getTextHeight() > box.getViewport().getViewHeight())
            {
                box.getViewport().setViewPosition(0, box.getTextHeight());
                shown.save(context, name + "-end");
            }
        }
    });

/** Tips as the tooltip look draws them, each at the size it asks for. */
class TooltipDemo : public juce::Component
{
public:
    // Tips are stacked from y 10 down, each followed by a 20 pixel gap, so the short and the long
    // tip never overlap.
    void paint(juce::Graphics& g) override
    {
        g.fillAll(KRColours::editorBackground);
        auto y = 10;

        for (const auto* text :
             {"Tempo", "Shuffle: delays every second step by up to half a step. Drag up or down, "
                       "or double-click to reset. Learnable: right-click to assign a MIDI "
                       "controller."})
        {
            // Only the width and height of the returned bounds are used; the origin set next
            // places the tip at x 10.
            const auto box = look.getTooltipBounds(text, {30, y + 200}, getLocalBounds());
            juce::Graphics::ScopedSaveState state(g);
            g.setOrigin(10, y);
            look.drawTooltip(g, text, box.getWidth(), box.getHeight());
            y += box.getHeight() + 20;
        }
    }

private:
    // The tooltip window's look, so the demo shows tips sized and drawn as the window's own tips
    // are.
    KRTooltipWindow::KRTooltipLAF look;
};

const KRSnapshots::Registration tooltipScene("editor-tooltip",
                                             [](KRSnapshots::Context& context)
                                             {
                                                 TooltipDemo demo;
                                                 // Saved at a fixed 340 by 260, large enough in this
                                                 // scene for both tips.
                                                 context.save(demo, "editor-tooltips", 340, 260);
                                             });
} // namespace
