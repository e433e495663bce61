#pragma once

#include "snapshots/KRSnapshots.h"
#include "support/KRTestInstance.h"
#include "support/KRUiTestHelpers.h"
#include "ui/toolkit/KREditor.h"

#include <memory>

/** One instance with its editor open on the desktop, as a host shows it. */
struct KRShownEditor
{
    explicit KRShownEditor(int height, KRExtraPanel extra = KRExtraPanel::none)
    {
        instance.manager.setEditorHeight(height, false);
        instance.manager.setExtraPanel(extra);
        editor = std::make_unique<KREditor>(instance.processor);
        shown = std::make_unique<KRUiTest::OnDesktop>(*editor);
    }

    /** Saves once the window has handled what reached it and the message loop what that posted. */
    void save(KRSnapshots::Context& context, const juce::String& name)
    {
        KRX11::dispatchPendingEvents(*editor);
        snap(context, name);
    }

    /** Saves at once, without running the message loop: an open menu of an unfocused program
        closes itself there. */
    void snap(KRSnapshots::Context& context, const juce::String& name)
    {
        context.save(*editor, name, editor->getWidth(), editor->getHeight());
    }

    KRTestInstance instance;
    std::unique_ptr<KREditor> editor;
    std::unique_ptr<KRUiTest::OnDesktop> shown;
};
