#pragma once

#include "Vyr/Script/ScriptUI/DnDAreaComponent.h"
#include "Vyr/Script/ScriptUI/ScriptCallback.h"
#include "Vyr/Script/ScriptUI/Widget.h"

#include <array>
#include <atomic>

namespace vyr::ScriptUI
{
/** The drop area's component message: a path was dropped (the path in the message). */
inline constexpr std::int32_t kFileDroppedMessage = 15;

/*  A rectangle of a script's page that takes files dragged onto it, from the system or from the plug-in's
    browsers, and tells the script the first dropped path. The view posts the path in the component message.

    Threads: as Widget; names are published copies, numbers atomics; the path buffer is the script's thread's
    alone. */
class DnDArea : public Widget
{
  public:
    static constexpr std::int32_t kBackgroundColourId = DnDAreaComponent::kBackgroundColourId;
    static constexpr std::int32_t kDroppingColourId = DnDAreaComponent::kDroppingColourId;
    /** The dropped path keeps at most this many bytes, cut at a character boundary. */
    static constexpr std::size_t kMaxPathBytes = 1023;

    explicit DnDArea(const String& name);

    String GetImage() const { return *image.Get(); }
    String GetDroppingImage() const { return *droppingImage.Get(); }
    std::int32_t GetAcceptedFileFormat() const noexcept { return acceptedFormat.load(std::memory_order_relaxed); }
    const char* GetFilePath() const noexcept { return filePath.data(); }

    void SetImage(const String& name);
    void SetDroppingImage(const String& name);
    void SetAcceptedFileFormat(std::int32_t format);

    ScriptCallback fileDropped;

    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;
    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    /** A drop: the path the message carries, then `fileDropped`. */
    void HandleComponentMessage(const ComponentMessage& message) override;

  private:
    Published<String> image, droppingImage;
    std::atomic<std::int32_t> acceptedFormat{DnDAreaComponent::All};
    std::array<char, kMaxPathBytes + 1> filePath{};
};
} // namespace vyr::ScriptUI
