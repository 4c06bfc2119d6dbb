/*
 * Turns a click into an event for the script's side and a drag into a file handed to the system.
 * The drag resolves its path on the first drag event of a press; a file on a native volume is
 * dragged itself, while one on the script's own volume of another kind is read whole and published
 * as a copy first. A push from the script borrows the button's pressed look, which a one-shot
 * timer then replaces with the state the mouse calls for.
 */
#include "Vyr/Script/ScriptUI/JucePushButton.h"

#include "Vyr/FileSystem/LoopExportFolder.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Script/ScriptProcessor.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Script/ScriptUI/WidgetWrapper.h"
#include "Vyr/Utils/InputStream.h"

namespace vyr::ScriptUI
{
namespace
{
/** Every byte of the stream, or nothing when it cannot be read to its end. */
std::optional<juce::MemoryBlock> ReadAll(InputStream& in)
{
    juce::MemoryBlock bytes;
    char chunk[8192];
    for (;;)
    {
        const int got = in.Read(chunk, static_cast<int>(sizeof chunk));
        if (got < 0)
            return std::nullopt;
        // A read of 0 bytes can mean the end or a stall, so the stream is asked which; a partial
        // result is dropped.
        if (got == 0)
            return in.IsExhausted() ? std::optional<juce::MemoryBlock>(std::move(bytes)) : std::nullopt;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}
} // namespace

JucePushButton::JucePushButton(const juce::String& name, WidgetManager* manager)
    : vyr::Button({}, {}), widgetManager(manager), dragger(ExternalFileDragger::CreateSystemDragger())
{
    setName(name);
}

JucePushButton::~JucePushButton()
{
    // Stopped while the object is still whole, not left to the Timer base.
    stopTimer();
}

void JucePushButton::clicked()
{
    WidgetWrapper::PostEventFromChild(*this, 0);
}

void JucePushButton::mouseDown(const juce::MouseEvent& event)
{
    vyr::Button::mouseDown(event);
    // Each new press allows one more drag attempt.
    dragStarted = false;
}

void JucePushButton::mouseDrag(const juce::MouseEvent& event)
{
    vyr::Button::mouseDrag(event);
    if (dragStarted)
        return;
    // Set before the attempt, so a failed one is not repeated on every mouse move and a drag event
    // arriving during a running drag returns early.
    dragStarted = true;
    StartFileDrag();
}

bool JucePushButton::StartFileDrag()
{
    if (dragPath.isEmpty())
        return false;
    Path path{String(dragPath)};
    if (!path.IsAbsolute())
    {
        // Without a manager the path stays relative and goes on to the volume and existence checks
        // as it is.
        path = widgetManager != nullptr ? widgetManager->ResolveFilePath(String(dragPath)) : path;
        path.Normalise(true);
    }
    const std::shared_ptr<Volume> volume = path.GetVolume();
    if (volume == nullptr || !path.Exists())
        return false;
    if (volume->GetKind() == Volume::KindNative)
    {
        const juce::File file = NativeFS::FileFromText(volume->GetAbsolutePath(path.GetLocalPath()).ToString());
        return file != juce::File() && dragger != nullptr && dragger->StartDrag(file, false);
    }
    // A file on a non-native volume goes out only when the running script was loaded from that
    // same volume; without a processor to compare with, nothing is dragged.
    ScriptProcessor* processor = widgetManager != nullptr ? widgetManager->GetProcessor() : nullptr;
    if (processor == nullptr || processor->GetScriptPath().GetVolume() != volume)
        return false;
    // Into the private folder: a shared temporary folder would let anyone plant a link under the name.
    std::unique_ptr<InputStream> in = path.CreateInputStream();
    if (in == nullptr)
        return false;
    const std::optional<juce::MemoryBlock> bytes = ReadAll(*in);
    if (!bytes.has_value())
        return false;
    const std::optional<juce::File> copy =
        LoopExportFolder::ForProcess().Publish(path.GetFileName().ToJuceString(), *bytes);
    // The order matters: copy is dereferenced only after it is known to hold a file.
    return copy.has_value() && dragger != nullptr && dragger->StartDrag(*copy, true);
}

void JucePushButton::ShowPress()
{
    setState(juce::Button::buttonDown);
    // A second push restarts the interval: pushes at 0 and 60 ms keep the pressed look until about
    // 160 ms.
    startTimer(kPressFeedbackMs);
}

void JucePushButton::timerCallback()
{
    // JUCE timers repeat until stopped, and one call is enough here.
    stopTimer();
    // Tested first, so a disabled, hidden or modally blocked button returns to normal even with
    // the mouse over it.
    if (!isEnabled() || !isShowing() || isCurrentlyBlockedByAnotherModalComponent())
        setState(juce::Button::buttonNormal);
    else if (isMouseOver(true) && isMouseButtonDown(true))
        setState(juce::Button::buttonDown);
    else if (isMouseOver(true))
        setState(juce::Button::buttonOver);
    else
        setState(juce::Button::buttonNormal);
}
} // namespace vyr::ScriptUI
