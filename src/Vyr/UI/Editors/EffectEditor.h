#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vyr
{
class Button;
class EffectEditor;
class ParamButton;
class ParamLabel;
class ParametersEditor;

/** Told when the delete button of an effect editor is clicked; the call may delete the editor. */
class EffectEditorListener
{
  public:
    virtual ~EffectEditorListener() = default;
    virtual void OnDeleteEffect(EffectEditor* editor) = 0;
};

/*  One slot of an insert chain: a header with the effect's type in capitals and the "sync", "bypass" and
    "X" buttons at its right end, and the effect's paged parameters below. Bound to the effect's path; an
    empty slot (no element there, or no path) reads "Empty" and shows only the delete button. The editor
    takes no clicks itself: a click on the free header reaches the list row below it.

    Threads: message thread. */
class EffectEditor : public juce::Component, public ElementView, public juce::Button::Listener
{
  public:
    enum ColourIds
    {
        backgroundColourId = 0x20003000,
        headerColourId = 0x20003001,
        titleTextColourId = 0x20003002,
    };

    /** The path may be null or empty: the editor of an empty slot. */
    EffectEditor(EngineProxy& proxy, const String& path);
    ~EffectEditor() override;

    /** Not owned; the owner writes it. */
    EffectEditorListener* listener = nullptr;

    const String& GetPath() const noexcept { return path; }
    ParamLabel* GetTitleLabel() const noexcept { return titleLabel; }
    ParamButton* GetBypassButton() const noexcept { return bypassButton; }
    ParamButton* GetSyncButton() const noexcept { return syncButton; }
    Button* GetDeleteButton() const noexcept { return deleteButton; }
    ParametersEditor* GetParametersEditor() const noexcept { return parametersEditor; }

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

  protected:
    void ElementChanged(const ElementChange& change) override;

  private:
    void ApplyTitleStyle();
    int GetHeaderHeight();

    String path;
    ParamLabel* titleLabel = nullptr;
    ParamButton* bypassButton = nullptr;
    ParamButton* syncButton = nullptr;
    ParametersEditor* parametersEditor = nullptr;
    Button* deleteButton = nullptr;
    int bottomMargin = 3;
};
} // namespace vyr
