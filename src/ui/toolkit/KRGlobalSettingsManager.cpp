#include "ui/toolkit/KRGlobalSettingsManager.h"

#include "core/KRStorage.h"
#include "core/KRXmlFile.h"

#include <utility>

namespace
{
const juce::Identifier rootTag{"OstinelSettings"};
const juce::Identifier extraFontHeightAttribute{"extraFontHeight"};

/** Reads a number the way C's atoi does (leading blanks, an optional sign, then digits up to the
    first other character; no digits give 0) and brings it into 0..limit. Unlike atoi it is
    defined for any length: a huge number reads as the limit, a huge negative one as 0. */
int parseClamped(const juce::String& text, int limit)
{
    auto p = text.getCharPointer();

    // C's blanks: space, tab, line feed, vertical tab, form feed, carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    int value = 0;

    for (; p.isDigit(); ++p)
        value = juce::jmin(limit + 1, value * 10 + (int)(*p - '0'));

    return negative ? 0 : juce::jmin(value, limit);
}
} // namespace

KRGlobalSettingsManager& KRGlobalSettingsManager::getInstance()
{
    static KRGlobalSettingsManager instance(
        KRStorage::getInstance().appDataFolder.getChildFile("settings.krx"));
    return instance;
}

KRGlobalSettingsManager::KRGlobalSettingsManager(const juce::File& fileToUse) : settingsFile(fileToUse)
{
    loadGlobalSettings();
}

void KRGlobalSettingsManager::loadGlobalSettings()
{
    // Any document element is accepted: only the attribute matters.
    const auto found = KROwnFile::read(settingsFile);
    unreadable = found.unreadable;

    if (found.element == nullptr)
        return;

    const auto& xml = *found.element;
    extraFontHeight = xml.hasAttribute(extraFontHeightAttribute)
                          ? parseClamped(xml.getStringAttribute(extraFontHeightAttribute), maxExtraFontHeight)
                          : 0;
}

void KRGlobalSettingsManager::keepUnreadableFileAside()
{
    if (!unreadable.has_value())
        return;

    juce::File keptAs;
    const auto kept = KROwnFile::keepAside(settingsFile, *unreadable, keptAs);
    unreadable.reset();
    mayWrite = kept != KROwnFile::Kept::stuck;
    notice = KROwnFile::describe(settingsFile, kept, keptAs);
}

juce::String KRGlobalSettingsManager::takeUnreadableFileNotice()
{
    keepUnreadableFileAside();
    return std::exchange(notice, {});
}

void KRGlobalSettingsManager::saveGlobalSettings()
{
    // What could not be read is the user's: kept, never written over.
    keepUnreadableFileAside();

    if (!mayWrite)
        return;

    // Nothing else creates the application-data folder in a plug-in-only install.
    settingsFile.getParentDirectory().createDirectory();

    juce::XmlElement root(rootTag);
    root.setAttribute(extraFontHeightAttribute, extraFontHeight);

    // A failed write keeps the previous settings.
    KRXmlFile::write(root, settingsFile);
}
