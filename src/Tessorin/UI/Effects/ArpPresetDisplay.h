#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/UI/FileBrowser/FilePopupMenu.h"
#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vyr
{
class Element;
}

namespace tzr
{
/*  A one-line strip naming the preset file one element (a module, such as the arpeggiator) was last loaded
    from or saved to, with a menu of the factory and user presets, arrows to the previous and next preset
    file, and "Save". The two folders are the catalogue; the element's persistent "PresetPath" property
    remembers the file.

    Preset files are outside input: only a well-formed XML document whose root is "ModulePreset",
    "FXPreset" or "BeatOscillator" and whose first element is the bound element's own type is loaded;
    anything else leaves the element, its "PresetPath" and the label as they were. A save writes aside and
    replaces, so a failed save keeps the previous file, the label and "PresetPath".

    Threads: message thread. */
class ArpPresetDisplay : public juce::Component, public juce::Button::Listener, public vyr::SimpleElementView
{
  public:
    static constexpr const char* kPresetPathProperty = "PresetPath";
    static constexpr const char* kWrittenRoot = "ModulePreset";
    static constexpr const char* kPrevOff = "resource/images/header/header_presetPrev_off_16x19.svg";
    static constexpr const char* kPrevOn = "resource/images/header/header_presetPrev_on_16x19.svg";
    static constexpr const char* kNextOff = "resource/images/header/header_presetNext_off_16x19.svg";
    static constexpr const char* kNextOn = "resource/images/header/header_presetNext_on_16x19.svg";
    static constexpr const char* kSaveOff = "resource/images/arp/arp_save_off_75x23.svg";
    static constexpr const char* kSaveOn = "resource/images/arp/arp_save_on_75x23.svg";

    /** The preset menu as data: the factory menu (holding the user menu as "User" when that has items) and
        the first id of the user menu. */
    struct PresetMenus
    {
        vyr::FilePopupMenu factory;
        vyr::FilePopupMenu user;
        int firstUserId = 1;
    };

    ArpPresetDisplay(vyr::EngineProxy& proxy, const vyr::Path& factoryFolder, const vyr::Path& userFolder,
                     const vyr::String& extension);
    ~ArpPresetDisplay() override;

    /** Loads a module preset into the bound element (every match of a wildcard path); the label stays. */
    bool LoadPreset(const vyr::Path& path);
    /** Loads a module preset file into each element in turn (all must be of the first's type); true only
        when every one loaded. Each keeps its name and takes the file in "PresetPath". */
    static bool LoadModulePreset(const std::vector<vyr::Element*>& targets, const vyr::Path& path);
    /** Loads the preset file before (or after) current under its folder, and names it; none: nothing. */
    void StepPreset(const vyr::Path& current, bool backwards);
    /** Asks for a file name in the user folder (asynchronously), then SavePresetTo. False when nothing is
        bound or the folder cannot be made. */
    bool SavePreset();
    /** Saves the bound element as a module preset in file (the extension appended when missing); on success
        names it and sets "PresetPath". */
    bool SavePresetTo(const juce::File& file);
    /** The first file with the extension in a depth-first walk of the folder in listing order. */
    static bool FindFirstPreset(const vyr::Path& folder, vyr::Path& out, const vyr::String& extension);

    /** The factory and user presets; creates the user folder when missing. */
    PresetMenus BuildPresetMenus();
    /** A choice from those menus (0: dismissed): loads the preset and names it. */
    void ApplyPresetMenuResult(const PresetMenus& menus, int itemId);
    /** Shows the menus under the label; the choice arrives asynchronously. */
    void ShowPresetMenu();

    juce::Label& GetLabel() noexcept { return label; }
    vyr::Button& GetPreviousButton() noexcept { return previousButton; }
    vyr::Button& GetNextButton() noexcept { return nextButton; }
    vyr::Button& GetSaveButton() noexcept { return saveButton; }
    const vyr::Path& GetUserFolder() const noexcept { return userFolder; }
    const vyr::Path& GetFactoryFolder() const noexcept { return factoryFolder; }
    static std::vector<const char*> GetImagePaths();

    void mouseDown(const juce::MouseEvent& event) override;
    bool hitTest(int x, int y) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    static bool LoadInto(vyr::Element& element, const vyr::Path& path, const void* moduleNode, int version);
    vyr::Path GetBoundPresetPath() const;
    void ShowPresetName(const vyr::Path& path);

    vyr::Path factoryFolder;
    vyr::Path userFolder;
    vyr::String extension;
    juce::Label label;
    vyr::Button previousButton;
    vyr::Button nextButton;
    vyr::Button saveButton;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Component::SafePointer<ArpPresetDisplay> self;
};
} // namespace tzr
