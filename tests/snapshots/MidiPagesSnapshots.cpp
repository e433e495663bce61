/*
 * Registers the MIDI page scenes. The settings page is drawn in four states: controllers assigned
 * with input channel 10, the mappings list scrolled halfway, the channel box's list open, and a
 * row's CC list open. The MIDI out page is drawn with one output set up, and the learn menu is
 * opened by a right click on a quick-preset slot. Each settings state builds a fresh KRShownEditor
 * in its own block. The states that open a pop-up call closeMenus before that block ends.
 */
#include "core/KRParametersIDs.h"
#include "engine/KRMidiMappingsManager.h"
#include "library/KRBottomPanel.h"
#include "library/KRLibraryManager.h"
#include "snapshots/KRShownEditor.h"
#include "ui/panels/KRMidiOutPanel.h"
#include "ui/panels/KRSettingsPanel.h"
#include "ui/panels/KRMidiMappingsListRow.h"

namespace
{
/** A few assignments, so the list shows numbers, a note and the KEY mode. */
void assignSome(KRMidiMappingsManager& mappings)
{
    // Controller 0 gets CC 20 and controller 8 gets CC 64. Controller 2 gets note 60 with its CC
    // mode turned off, which is what puts KEY in its row.
    mappings.setControllerCC(0, 20);
    mappings.setControllerNote(2, 60);
    mappings.setCCModeActiveWithIndex(2, false);
    // Row 8 is the row whose CC list the last settings state opens.
    mappings.setControllerCC(8, 64);
}

const KRSnapshots::Registration
    settingsScene("midi-settings",
                  [](KRSnapshots::Context& context)
                  {
                      {
                          KRShownEditor shown(800, KRExtraPanel::settings);
                          assignSome(shown.instance.mappings);
                          shown.instance.mappings.setMidiInputChannel(10);
                          shown.save(context, "midi-settings");
                      }
                      {
                          KRShownEditor shown(800, KRExtraPanel::settings);
                          auto& list = *shown.editor->settingsPanel->mappingsList->listBox;
                          // Sets the start of the visible range to half of the scrollable span.
                          // For example, a range limit of 1000 with 400 in view gives a start of
                          // 300, so rows 300 to 700 of the list's height show.
                          list.getVerticalScrollBar().setCurrentRangeStart(
                              0.5 * (list.getVerticalScrollBar().getMaximumRangeLimit() -
                                     list.getVerticalScrollBar().getCurrentRangeSize()));
                          shown.save(context, "midi-settings-list-halfway");
                      }
                      {
                          KRShownEditor shown(800, KRExtraPanel::settings);
                          // Runs pending messages before the channel box opens its pop-up.
                          KRMessageLoop::runUntilIdle();
                          shown.editor->settingsPanel->mapChannelBox->showPopup();
                          shown.snap(context, "midi-settings-channel-list");
                          // Closes the list while the editor it belongs to still exists.
                          context.closeMenus();
                      }
                      {
                          // A list longer than the window scrolls, with arrows at its ends.
                          KRShownEditor shown(800, KRExtraPanel::settings);
                          assignSome(shown.instance.mappings);
                          // Runs pending messages so the assignments are in the list before row
                          // 8's component is fetched.
                          KRMessageLoop::runUntilIdle();
                          auto& list = *shown.editor->settingsPanel->mappingsList->listBox;
                          // If row 8 has no component, or that component is not a
                          // KRMidiMappingsListRow, no list opens and the page is snapped as it is.
                          if (auto* row =
                                  dynamic_cast<KRMidiMappingsListRow*>(list.getComponentForRowNumber(8)))
                              row->ccBox->showPopup();
                          shown.snap(context, "midi-settings-cc-list");
                          context.closeMenus();
                      }
                  });

const KRSnapshots::Registration midiOutScene("midi-out",
                                             [](KRSnapshots::Context& context)
                                             {
                                                 KRShownEditor shown(800, KRExtraPanel::midiOut);
                                                 // Output 0 is switched on and sends CC 7 over a
                                                 // range of 20 to 100.
                                                 auto& out = shown.instance.manager.midiOut;
                                                 out.setActive(0, true);
                                                 out.setCC(0, 7);
                                                 out.setMinRange(0, 20);
                                                 out.setMaxRange(0, 100);
                                                 shown.save(context, "midi-out");
                                             });

const KRSnapshots::Registration
    learnMenuScene("midi-learn-menu",
                   [](KRSnapshots::Context& context)
                   {
                       KRShownEditor shown(800);
                       auto& editor = *shown.editor;
                       // Clicks quick-preset slot 2 before its learn menu is opened on it.
                       shown.instance.manager.libraryManager->quickPresetClicked(2);
                       auto& slot = *editor.bottomPanel->quickPresetButtons[2];

                       // The slot's centre in its own coordinates. The same point moves the
                       // desktop mouse, after conversion to global coordinates and rounding, and
                       // places the synthetic right click.
                       const auto centre = slot.getLocalBounds().getCentre().toFloat();
                       juce::Desktop::setMousePosition(slot.localPointToGlobal(centre).roundToInt());
                       // The X11 events from the mouse move are dispatched so the editor sees the
                       // pointer over the slot before the click arrives.
                       KRX11::dispatchPendingEvents(editor);

                       editor.globalMouseListener.showPopupForComponent(
                           KRUiTest::mouseAt(slot, centre, KRUiTest::rightButton));
                       shown.snap(context, "midi-learn-menu");
                       context.closeMenus();
                   });
} // namespace
