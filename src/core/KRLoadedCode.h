#pragma once

/** The code of this program or plug-in, as a thread of ours that is left to end alone needs it. */
namespace KRLoadedCode
{
/** Keeps the code mapped for the rest of the process, whatever the host unloads. Called before a
    thread of ours is left behind, stuck in a read that does not return (a hung network share):
    once the read returns, the thread still returns through the code, even after a host has
    unloaded the plug-in. Only the first call does anything. [any thread] */
void keepForTheRestOfTheProcess();
} // namespace KRLoadedCode
