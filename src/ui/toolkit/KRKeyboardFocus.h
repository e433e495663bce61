#pragma once

#include <JuceHeader.h>

#include <memory>

/** Who holds the editor's keyboard focus: text fields only.

    JUCE buttons, combo boxes and list boxes take the focus from a click, and a component that
    cannot take it hands it on to the first sibling that can; a button holding the focus clicks
    on Return (a click on the step grid followed by Return switched flow mode on). In the editor
    only text fields and the editor itself take the focus: a click that opens no text field
    leaves it with the editor, and Return and space reach only text fields and the space bar's
    shortcut on the editor's window. [message thread]
*/
namespace KRKeyboardFocus
{
/** Whether a component is a text field the user types into: an editable juce::TextEditor. */
bool isTextField(const juce::Component& c);

/** Makes `root` and every component below it take no keyboard focus, text fields excepted. For
    pages built once; a component added later (a list's row) is handed to this when built. */
void leaveToTextFields(juce::Component& root);

/** The editor's focus traverser: it moves between text fields only and names no default, so a
    component that cannot take the focus (a grid, a closing value box) hands it on to the
    editor, never to a sibling. */
std::unique_ptr<juce::ComponentTraverser> makeTextFieldTraverser();
} // namespace KRKeyboardFocus
