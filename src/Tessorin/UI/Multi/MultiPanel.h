#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/PathDragAndDropTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vyr
{
class EngineProxy;
}

namespace tzr
{
class Tessorin;

/*  The strip on top of the multi mode page: adds a part, removes the selected one, switches the parts
    table between its mixer and settings forms (announced on Tessorin::SettingsModeChanged), and replaces
    the whole multi with a ".tzr" file dropped on it.

    A dropped multi is read into an engine of its own, away from the playing one, and swapped in by the
    plug-in as a state load is: the audio thread keeps rendering the current multi for the whole read and
    misses at most the moment of the swap. A multi that does not load leaves the current one playing.

    Threads: message thread. */
class MultiPanel : public juce::Component, public juce::Button::Listener, public vyr::PathDragAndDropTarget
{
  public:
    /** The only extension a drop is taken with (letter case counts). */
    static constexpr const char* kMultiExtension = ".tzr";
    static constexpr const char* kMultiPathProperty = "MultiPath";

    explicit MultiPanel(vyr::EngineProxy& proxy);
    ~MultiPanel() override;

    /** Appends a new part ("Part <first free number>", shown as "Part <count + 1>", on channel count % 16)
        and selects it. */
    void AddPart();
    /** Removes the selected part, selects its neighbour, and numbers the display names 1, 2, 3 ... */
    void RemoveSelectedPart();
    /** Reads the multi file and makes it the plug-in's multi; false (nothing changes) when it does not
        load or holds no synth. */
    bool LoadMulti(const vyr::Path& path);

    vyr::Button& GetAddButton() noexcept { return addButton; }
    vyr::Button& GetRemoveButton() noexcept { return removeButton; }
    vyr::Button& GetMixerTab() noexcept { return mixerTab; }
    vyr::Button& GetSettingsTab() noexcept { return settingsTab; }
    /** Every picture the panel draws, for the resource checks. */
    static std::vector<const char*> GetImagePaths();

    void resized() override;
    void buttonClicked(juce::Button* button) override;
    bool IsInterestedInPaths(const std::vector<vyr::Path>& paths) override;
    void PathDropped(const std::vector<vyr::Path>& paths, int x, int y) override;

  private:
    Tessorin* GetProduct() const;

    vyr::EngineProxy& engineProxy;
    vyr::Button addButton;
    vyr::Button removeButton;
    vyr::Button settingsTab;
    vyr::Button mixerTab;
};
} // namespace tzr
