#pragma once

#include "Vyr/UI/FileBrowser/FileBrowser.h"

#include <memory>
#include <vector>

namespace vyr
{
class Element;
class ProcessingElement;

/*  The FX preset browser: a file browser on the factory effect presets (".fxps") whose every selected preset
    is loaded at once into one slot of an insert chain (a live preview). "OK" and "Close" report through
    closeRequested; the owner (the chain editor) decides what the slot keeps and deletes the browser.

    Preset files are outside input: a file that is not XML, has another root than "FXPreset", no effect
    element in it, or an element that is no effect the factory knows, loads nothing.

    Threads: message thread. */
class TzrFXBrowser : public FileBrowser
{
  public:
    /** Where the factory presets lie in the resource volume. */
    static constexpr const char* kFactoryFolder = "$Resource/resource/FactoryPresets/FX/";
    static constexpr const char* kPresetExtension = ".fxps";
    static constexpr const char* kPresetRoot = "FXPreset";
    /** The effect property that remembers the preset an effect came from. */
    static constexpr const char* kPresetPathProperty = "PresetPath";
    /** The resource volume's group in the volume tree. */
    static constexpr int kResourceVolumeGroup = 3;

    TzrFXBrowser(EngineProxy& proxy, int mode, std::vector<int> volumeGroups, const String& chainPath,
                 int slot);
    ~TzrFXBrowser() override;

    const String& GetChainPath() const noexcept { return chainPath; }
    int GetSlot() const noexcept { return slot; }

    /** The effect a preset file holds, loaded and unnamed; null for anything but a well-formed ".fxps" of
        one known effect. */
    static std::shared_ptr<ProcessingElement> LoadPresetEffect(const Path& path);
    /** Loads the preset into the slot of the chain at chainPath, remembering the file in "PresetPath"; false
        (nothing changed) when the chain or the preset is not there. */
    static bool PreviewPreset(EngineProxy& proxy, const String& chainPath, unsigned slot, const Path& path);

    /** Activating an entry acts as "OK". */
    void OnFileChosen(const Path& path) override;
    /** The live preview. */
    void OnFileSelected(const Path& path) override;
    void buttonClicked(juce::Button* button) override;

  private:
    EngineProxy& engineProxy;
    String chainPath;
    int slot;
    /** Inside the base's "OK" handling, which reports closed itself. */
    bool acceptingOk = false;
};
} // namespace vyr
