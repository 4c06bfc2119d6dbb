#pragma once

#include "Vyr/UI/Views/ElementView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tzr
{
class GenericEditView;

/*  The standard page of a program: its description (the program's own "description", else its sound bank's
    description.xml) on the left, the bank's pictures on the right, and, for programs without macros, the
    generic edit page along the bottom.

    Threads: message thread. */
class StandardProgramView : public juce::Component, public vyr::SimpleElementView
{
  public:
    StandardProgramView(vyr::EngineProxy& proxy, bool hasMacros);
    ~StandardProgramView() override;

    juce::TextEditor& GetDescriptionEditor() noexcept { return descriptionEditor; }
    /** The pictures; null while the view shows none. */
    juce::Component* GetImageDisplay() const noexcept { return imageDisplay.get(); }
    GenericEditView* GetEditPage() const noexcept { return editPage.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    void UpdateInfo();

    std::unique_ptr<juce::Component> imageDisplay;
    juce::TextEditor descriptionEditor;
    std::unique_ptr<GenericEditView> editPage;
};
} // namespace tzr
