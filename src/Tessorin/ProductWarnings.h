#pragma once

#include "Vyr/Utils/String.h"

namespace tzr
{
/** The out-of-memory warning shown when loading runs out of memory. */
inline constexpr const char* kOutOfMemoryTitle = "Out of memory";
inline constexpr const char* kOutOfMemoryText =
    "An out of memory exception was thrown while performing this action. Please save your work and restart "
    "the application as soon as possible";

/** Writes one line to the product's log ("Tessorin: " and the text). Threads: any. */
void WriteProductLog(const vyr::String& text);

/** Logs the warning at once and, when a window of ours can show it (an editor is on the desktop), shows it
    in an asynchronous message box with one "OK" button on the message thread. Never waits.
    Threads: any. */
void ShowProductWarning(const vyr::String& title, const vyr::String& text);

/** Installs the warnings for loads that run out of memory and saves that cannot copy a referenced file,
    once per process. Threads: start-up, before other threads load or save. */
void InstallProductWarningHandlers();
} // namespace tzr
