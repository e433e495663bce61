/*
 * Registers the preset scenes. These cover the main editor and the header with a favourite, a
 * deleted, a long-named and a standalone playing preset; the library page with a rename field
 * open; names in several scripts; the questions asked before an overwrite, a delete and a
 * clear-all; an import failure message; and the library after a deletion and after the editor is
 * reopened. Most states begin with startWithPresets, which deletes the files in the presets folder
 * and saves the given names, so the pictures don't depend on what earlier scenes left there.
 * Heights 800 and 600 are drawn in loops, each with its own editor.
 */
#include "core/KRStandaloneScope.h"
#include "library/KRBottomPanel.h"
#include "library/KRLibraryManager.h"
#include "library/KRLibraryPanel.h"
#include "library/KRPresetItem.h"
#include "library/KRPresetsList.h"
#include "snapshots/KRShownEditor.h"
#include "ui/panels/KRHeaderPanel.h"

#include <stdexcept>

namespace
{
/** Leaves only the factory presets and "INIT" in the presets folder, then saves the given
    presets; the last one saved is the loaded one. */
void startWithPresets(KRLibraryManager& library, const juce::StringArray& names)
{
    // The search is not recursive and covers files only, so any subfolders of the presets folder
    // are left in place.
    for (const auto& f : library.presetsFolder.findChildFiles(juce::File::findFiles, false))
        f.deleteFile();

    for (const auto& name : names)
        library.savePreset(name, false);

    // Refreshes presetNames, so the indexOf lookups in the scenes below find the names just saved.
    library.updatePresetList();
}

const KRSnapshots::Registration mainScene("presets-main",
                                          [](KRSnapshots::Context& context)
                                          {
                                              // Each height builds a new editor and redoes the
                                              // library setup.
                                              for (const auto height : {800, 600})
                                              {
                                                  KRShownEditor shown(height);
                                                  auto& library = *shown.instance.manager.libraryManager;
                                                  startWithPresets(library, {"Alpha"});

                                                  // Slots 2 and 3 stored first, then slot 1, which the last
                                                  // store leaves loaded.
                                                  for (const juce::uint8 slot : {1, 2, 0})
                                                      library.quickPresetClicked(slot);

                                                  // Produces "presets-main-800" and
                                                  // "presets-main-600".
                                                  shown.save(context, "presets-main-" + juce::String(height));
                                              }
                                          });

const KRSnapshots::Registration
    headerScene("presets-header",
                [](KRSnapshots::Context& context)
                {
                    // Runs pending messages first so the header reflects the latest library
                    // change, then draws only the header at twice its size.
                    const auto saveHeader = [&context](KRShownEditor& shown, const juce::String& name)
                    {
                        KRMessageLoop::runUntilIdle();
                        auto& header = *shown.editor->headerPanel;
                        context.save(header, name, header.getWidth(), header.getHeight(), 2.0f);
                    };

                    {
                        KRShownEditor shown(800);
                        auto& library = *shown.instance.manager.libraryManager;
                        startWithPresets(library, {"Alpha"});
                        library.setPresetFavorite("Alpha");
                        saveHeader(shown, "presets-header-plugin");

                        // Removing the loaded, favourite preset leaves the header with no preset
                        // name.
                        library.removePreset("Alpha");
                        saveHeader(shown, "presets-header-no-preset");

                        // The same library is wiped again and a single long name is saved.
                        startWithPresets(library,
                                         {"Sixty characters of a preset name that runs on and on and on!"});
                        saveHeader(shown, "presets-header-long-name");
                    }
                    {
                        // Declared before the editor, so the standalone scope outlives it and
                        // covers its whole lifetime.
                        KRStandaloneScope standalone;
                        KRShownEditor shown(800);
                        shown.instance.playhead.setPlaying(true, true);
                        saveHeader(shown, "presets-header-standalone-playing");
                    }
                });

/** The library page with "Alpha" (favourite, loaded) and "Beta", Beta's rename field open. */
const KRSnapshots::Registration
    libraryScene("presets-library",
                 [](KRSnapshots::Context& context)
                 {
                     for (const auto height : {800, 600})
                     {
                         KRShownEditor shown(height);
                         auto& manager = shown.instance.manager;
                         auto& library = *manager.libraryManager;
                         // Alpha is saved last, so Alpha is the loaded preset and Beta is not.
                         startWithPresets(library, {"Beta", "Alpha"});
                         library.setPresetFavorite("Alpha");
                         manager.setShowLibrary(true, true);

                         auto& listBox = *shown.editor->libraryPanel->presetsList->listBox;
                         // A JUCE ListBox only creates components for rows in view, so the row is
                         // scrolled into view before its component is fetched.
                         const auto betaRow = library.presetNames.indexOf("Beta");
                         listBox.scrollToEnsureRowIsOnscreen(betaRow);
                         // The cast gives null when the row has no component or its component is
                         // not a KRPresetItem. Either case ends the scene with an exception.
                         auto* beta = dynamic_cast<KRPresetItem*>(listBox.getComponentForRowNumber(betaRow));

                         if (beta == nullptr)
                             throw std::runtime_error("no row for Beta");

                         // JUCE's triggerClick delivers the click through a posted message, so the
                         // loop must run before the rename field is open.
                         beta->editButton->triggerClick();
                         KRMessageLoop::runUntilIdle();
                         shown.save(context, "presets-library-" + juce::String(height));

                         // The list alone is drawn at twice its size, and only for the 800 px
                         // editor.
                         if (height == 800)
                         {
                             auto& list = *shown.editor->libraryPanel->presetsList;
                             context.save(list, "presets-library-list-x2", list.getWidth(), list.getHeight(),
                                          2.0f);
                         }
                     }
                 });

/** The library page and the header with names in scripts the embedded faces lack: Greek (loaded),
    Japanese, Cyrillic, Persian with its non-joiner, an emoji family, and one Latin name beside
    them; the name field holds the Greek one. */
const KRSnapshots::Registration scriptsScene(
    "presets-library-scripts",
    [](KRSnapshots::Context& context)
    {
        KRShownEditor shown(800);
        auto& manager = shown.instance.manager;
        auto& library = *manager.libraryManager;
        // One Latin name and five names built from UTF-8 bytes. The last one saved is the loaded
        // preset.
        startWithPresets(
            library,
            {"Latin Pad", juce::String::fromUTF8("\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\x9c"),
             juce::String::fromUTF8("\xd0\x9c\xd0\xbe\xd1\x80\xd0\xb5"),
             juce::String::fromUTF8("\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85"),
             juce::String::fromUTF8(
                 "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 Family"),
             juce::String::fromUTF8(
                 "\xce\x9d\xcf\x8d\xcf\x87\xcf\x84\xce\xb1 \xce\xb2\xcf\x81\xce\xbf\xcf\x87\xce\xae")});
        manager.setShowLibrary(true, true);

        // They sort after the factory presets: the end of the list shows them.
        auto& listBox = *shown.editor->libraryPanel->presetsList->listBox;
        // The new names sort after the factory presets, so the last index, size - 1, brings them
        // into view.
        listBox.scrollToEnsureRowIsOnscreen(library.presetNames.size() - 1);
        KRMessageLoop::runUntilIdle();
        shown.save(context, "presets-library-scripts");

        auto& list = *shown.editor->libraryPanel->presetsList;
        context.save(list, "presets-library-scripts-list-x2", list.getWidth(), list.getHeight(), 2.0f);

        auto& header = *shown.editor->headerPanel;
        context.save(header, "presets-library-scripts-header", header.getWidth(), header.getHeight(), 2.0f);
    });

const KRSnapshots::Registration
    overwriteScene("presets-overwrite",
                   [](KRSnapshots::Context& context)
                   {
                       KRShownEditor shown(800);
                       auto& manager = shown.instance.manager;
                       startWithPresets(*manager.libraryManager, {"Beta", "Alpha"});
                       manager.setShowLibrary(true, true);

                       auto& page = *shown.editor->libraryPanel;
                       // Typing the name of an existing preset, without a change message, and
                       // pressing save brings up the overwrite question.
                       page.nameEditor->setText("Beta", false);
                       page.saveButton->triggerClick();
                       shown.save(context, "presets-overwrite-question");
                   });
/** The questions asked before a delete and a clear-all, and an import that names what failed. */
const KRSnapshots::Registration
    questionsScene("presets-questions",
                   [](KRSnapshots::Context& context)
                   {
                       {
                           KRShownEditor shown(800);
                           auto& manager = shown.instance.manager;
                           startWithPresets(*manager.libraryManager, {"Beta", "Night Drive"});
                           manager.setShowLibrary(true, false);
                           KRMessageLoop::runUntilIdle();

                           auto& listBox = *shown.editor->libraryPanel->presetsList->listBox;
                           // The row is looked up by name after sorting, then scrolled into view
                           // so it has a component to click.
                           const auto row = manager.libraryManager->presetNames.indexOf("Night Drive");
                           listBox.scrollToEnsureRowIsOnscreen(row);
                           auto* item = dynamic_cast<KRPresetItem*>(listBox.getComponentForRowNumber(row));

                           if (item == nullptr)
                               throw std::runtime_error("no row for Night Drive");

                           // The delete button asks its question instead of deleting straight
                           // away.
                           item->deleteButton->triggerClick();
                           shown.save(context, "presets-question-delete");
                       }
                       {
                           KRShownEditor shown(800);
                           auto& library = *shown.instance.manager.libraryManager;
                           // Clicks slots 0 and 3 before clear-all is pressed.
                           for (const juce::uint8 slot : {0, 3})
                               library.quickPresetClicked(slot);

                           shown.editor->bottomPanel->clearAllButton->triggerClick();
                           shown.save(context, "presets-question-clear-all");
                       }
                       {
                           KRShownEditor shown(600);
                           // Four failed files, one per line, each with its reason. No callbacks
                           // are passed.
                           shown.instance.manager.popupController.addPopupMessage(
                               KRPopupType::importFailed,
                               "\"Drums.txt\": not a preset\n\"Broken Beat 3.osnl\": unreadable\n"
                               "\"  .osnl\": not a name a preset can have\n\"Pad.osnl\": could not be copied",
                               nullptr, nullptr);
                           shown.save(context, "presets-import-failed");
                       }
                   });

/** The library page after the list changed: the selection stays on its preset; and an editor
    opened with the library shown, its name field filled. */
const KRSnapshots::Registration
    changesScene("presets-library-changes",
                 [](KRSnapshots::Context& context)
                 {
                     {
                         KRShownEditor shown(800);
                         auto& manager = shown.instance.manager;
                         auto& library = *manager.libraryManager;
                         startWithPresets(library, {"Alpha", "Beta", "Gamma"});
                         // Alpha is both loaded and above Gamma in the list.
                         library.loadPresetWithName("Alpha");
                         manager.setShowLibrary(true, false);
                         KRMessageLoop::runUntilIdle();

                         // Gamma selected, then Alpha (loaded, above it) deleted.
                         auto& list = *shown.editor->libraryPanel->presetsList;
                         // Removing Alpha moves every later row up by one. If Alpha, Beta and
                         // Gamma sit at rows i, i+1 and i+2, Gamma moves from i+2 to i+1, and the
                         // picture shows where the selection ends up.
                         list.listBox->selectRow(library.presetNames.indexOf("Gamma"));
                         library.removePreset("Alpha");
                         KRMessageLoop::runUntilIdle();
                         context.save(list, "presets-library-selection-after-delete-x2", list.getWidth(),
                                      list.getHeight(), 2.0f);
                     }
                     {
                         // One instance serves both editors, so the second editor opens on the
                         // same processor, with the library already shown.
                         KRTestInstance instance;
                         auto& manager = instance.manager;
                         startWithPresets(*manager.libraryManager, {"Night Drive"});
                         manager.setShowLibrary(true, false);

                         // Closed and opened again: the page shows before any click.
                         for (int i = 0; i < 2; ++i)
                         {
                             // The editor is declared before the desktop wrapper, so the wrapper
                             // is destroyed first and takes the editor off the desktop before it
                             // is deleted.
                             KREditor editor(instance.processor);
                             KRUiTest::OnDesktop shown(editor);
                             KRMessageLoop::runUntilIdle();

                             // Only the second pass, the reopened editor, is saved.
                             if (i == 1)
                                 context.save(editor, "presets-library-reopened", editor.getWidth(),
                                              editor.getHeight());
                         }
                     }
                 });
} // namespace
