#pragma once

#include "Vyr/Script/ScriptUI/ScriptButton.h"

namespace vyr::ScriptUI
{
/*  A script's momentary button: a click calls `changed` with the button and the modifier keys of the press;
    `push` shows the press and may call `changed` with the button alone. It can carry a file out to the
    system when dragged.

    Threads: as Widget. */
class PushButton : public ScriptButton<Widget>
{
  public:
    explicit PushButton(const String& name);

    String GetDragAndDropFilepath() const { return *dragAndDropFilepath.Get(); }
    void SetDragAndDropFilepath(const String& path) { Store(dragAndDropFilepath, path); }

    /** Shows the press while a view shows the script; with notify, calls `changed` with the button now. */
    void Push(bool notify);

    void ApplyToComponent(WidgetWrapper& component, const UpdateEntry& entry) override;
    void HandleComponentEvent(const ComponentMessage& message) override;
    void ApplyEventToComponent(const UpdateEntry& entry, WidgetWrapper& component) override;
    std::shared_ptr<WidgetWrapper> CreateComponent(EngineProxy& proxy, const String& elementPath) override;

  private:
    Published<String> dragAndDropFilepath;
};
} // namespace vyr::ScriptUI
