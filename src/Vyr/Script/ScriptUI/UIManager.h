#pragma once

namespace vyr::ScriptUI
{
class WidgetManager;

/*  The script side's link to the view that shows its widgets. Linked both ways with its widget manager;
    the queue of widget updates and the component map come with the view.

    Threads: made and destroyed with its Lua manager. */
class UIManager
{
  public:
    explicit UIManager(WidgetManager* widgetManager);
    virtual ~UIManager();

    WidgetManager* GetWidgetManager() const noexcept { return widgetManager; }
    void SetWidgetManager(WidgetManager* manager) noexcept { widgetManager = manager; }

  private:
    WidgetManager* widgetManager;
};
} // namespace vyr::ScriptUI
