#pragma once

#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class Element;
class ParameterEditor;

/*  The parameters an element exposes through its generic ids, five at a time: a row of parameter editors
    and two arrow buttons that page through them. The element is read only while constructing, to list its
    parameters; the editors are bound by path.

    Threads: message thread. */
class ParametersEditor : public juce::Component, public juce::Button::Listener
{
  public:
    /** Editors shown at once, and the step of the arrows. */
    static constexpr int kPageSize = 5;

    ParametersEditor(EngineProxy& proxy, const String& path, Element* element);
    ~ParametersEditor() override;

    /** Shows the editors of the ids from first (kept within the list) for count ids. */
    void ShowPage(int first, int count);

    const std::vector<unsigned>& GetParameterIds() const noexcept { return parameterIds; }
    int GetFirstShownIndex() const noexcept { return firstShown; }
    std::size_t GetNumShownEditors() const noexcept { return shownEditors.size(); }
    ParameterEditor* GetShownEditor(std::size_t index) const { return shownEditors.at(index).get(); }
    juce::DrawableButton* GetPreviousButton() const noexcept { return previousButton; }
    juce::DrawableButton* GetNextButton() const noexcept { return nextButton; }

    void resized() override;
    void buttonClicked(juce::Button* button) override;

  private:
    juce::DrawableButton* MakeArrowButton(const char* name, bool pointsRight);

    EngineProxy& proxy;
    String path;
    std::vector<unsigned> parameterIds;
    std::vector<std::unique_ptr<ParameterEditor>> shownEditors;
    int firstShown = 0;
    juce::DrawableButton* previousButton = nullptr;
    juce::DrawableButton* nextButton = nullptr;
};
} // namespace vyr
