#pragma once

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/UI/Binding/AsyncUpdateForwarder.h"
#include "Vyr/UI/Library/CollapsiblePanel.h"
#include "Vyr/UI/Library/TagCloud.h"
#include "Vyr/UI/Library/TagEditor.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ParamButton.h"
#include "Vyr/UI/Widgets/ParamSlider.h"
#include "Vyr/Utils/Trackable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vyr
{
class EngineProxy;
class LibraryBrowserContext;
} // namespace vyr

/*  The "Info" panel under the library browser's results: where the selected document lives and its tags,
    or the tag editor; its title bar holds the audition controls of "/BrowserPreview" (automatic preview,
    level, play/stop), the edit switch and "close the browser after loading". It hears the context through
    asynchronous forwarders, so bursts of notices give one update.

    Its settings live in the plug-in's preferences store (the shared store, or one of its own, when the
    proxy has no plug-in). Without "/BrowserPreview" the level is neither applied nor saved.

    Threads: message thread. */
class PresetInfoPanel : public vyr::Panel, public vyr::Trackable
{
  public:
    /** JUCE's own V4 slider drawing, not the product's look. */
    class SliderLookAndFeel : public juce::LookAndFeel_V4
    {
      public:
        void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                              float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                              juce::Slider& slider) override;
        int getSliderThumbRadius(juce::Slider& slider) override;
    };

    static constexpr int kEditorHeight = 350;
    static constexpr int kLabelHeight = 20;

    PresetInfoPanel(vyr::EngineProxy& proxy, vyr::LibraryBrowserContext& context);
    ~PresetInfoPanel() override;

    void OnSelectionChanged();
    void OnResultsChanged();
    void OnDocumentActivated();
    void ShowSelectedDocument(bool allowAutoPreview);
    /** "Bank://folder/name" below the bank's instruments folder; the path itself when it lies elsewhere. */
    static juce::String GetLocationText(const vyr::DatabaseV2::Document& document);
    bool IsEditing() const { return editButton.getToggleState(); }

    void resized() override;
    int getPreferredHeight(int width) override;

    vyr::EngineProxy& engineProxy;
    vyr::LibraryBrowserContext& context;

  private:
    std::unique_ptr<vyr::ConfigFile> ownStore;

  public:
    vyr::ConfigFile& store;
    juce::Label locationLabel;
    vyr::TagCloud tagCloud;
    vyr::TagElement::TagLookAndFeel tagLookAndFeel;
    SliderLookAndFeel sliderLookAndFeel;
    juce::TextButton editButton;
    TagEditor tagEditor;
    vyr::Button autoPreviewButton;
    vyr::Button autoCloseButton;
    vyr::ParamButton playButton;
    vyr::ParamSlider levelSlider;
    std::optional<vyr::DatabaseV2::Document> document;
    vyr::AsyncUpdateForwarder resultsForwarder;
    vyr::AsyncUpdateForwarder selectionForwarder;
    vyr::AsyncUpdateForwarder activationForwarder;
    vyr::ConfigFile::Value<bool> autoClose;
    vyr::ConfigFile::Value<bool> autoPreview;
    vyr::ConfigFile::Value<float> previewLevel;

  private:
    void TriggerSelection() { selectionForwarder.triggerAsyncUpdate(); }
    void TriggerResults() { resultsForwarder.triggerAsyncUpdate(); }
    void TriggerActivation() { activationForwarder.triggerAsyncUpdate(); }
    void OnEditClicked();
};
