/*
 * Keeps keyboard focus on editable text editors only. leaveToTextFields walks a component tree
 * depth-first and switches off wantsKeyboardFocus on everything that is not a text field.
 * makeTextFieldTraverser hands out a traverser that follows JUCE's default focus order but skips
 * every other component and offers no default. Both decide through isTextField, which accepts only
 * a juce::TextEditor that is not read-only.
 */
#include "ui/toolkit/KRKeyboardFocus.h"

namespace
{
class TextFieldTraverser : public juce::KeyboardFocusTraverser
{
public:
    // With no default component, a component that cannot take the focus has no sibling to pass it
    // to, so the focus stays where it was.
    juce::Component* getDefaultComponent(juce::Component*) override { return nullptr; }

    juce::Component* getNextComponent(juce::Component* current) override
    {
        // Walks JUCE's own next-order from current and returns the first text field met, or
        // nullptr once that order runs out.
        return nextTextField(current, [this](juce::Component* c)
                             { return KeyboardFocusTraverser::getNextComponent(c); });
    }

    juce::Component* getPreviousComponent(juce::Component* current) override
    {
        return nextTextField(current, [this](juce::Component* c)
                             { return KeyboardFocusTraverser::getPreviousComponent(c); });
    }

    std::vector<juce::Component*> getAllComponents(juce::Component* parent) override
    {
        auto all = KeyboardFocusTraverser::getAllComponents(parent);
        // Erase-remove keeps the base traverser's order among the text fields left.
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [](const juce::Component* c) { return !KRKeyboardFocus::isTextField(*c); }),
                  all.end());
        return all;
    }

private:
    template <typename Step> static juce::Component* nextTextField(juce::Component* current, Step step)
    {
        // The loop ends only when the base step returns nullptr, so it relies on the base order
        // having an end.
        for (auto* c = step(current); c != nullptr; c = step(c))
            if (KRKeyboardFocus::isTextField(*c))
                return c;

        return nullptr;
    }
};
} // namespace

namespace KRKeyboardFocus
{
bool isTextField(const juce::Component& c)
{
    // The cast fails for anything that is not a TextEditor, so labels and buttons count as
    // non-fields, while classes derived from TextEditor count as fields.
    const auto* editor = dynamic_cast<const juce::TextEditor*>(&c);
    return editor != nullptr && !editor->isReadOnly();
}

void leaveToTextFields(juce::Component& root)
{
    // A text field's own setting is left as it was, not forced on; a read-only editor is switched
    // off like any other component.
    if (!isTextField(root))
        root.setWantsKeyboardFocus(false);

    // Children of a text field are visited too, so the recursion covers the whole subtree at any
    // depth.
    for (auto* child : root.getChildren())
        leaveToTextFields(*child);
}

std::unique_ptr<juce::ComponentTraverser> makeTextFieldTraverser()
{
    return std::make_unique<TextFieldTraverser>();
}
} // namespace KRKeyboardFocus
