#pragma once

#include "Vyr/UI/Views/ElementView.h"
#include "Vyr/UI/Widgets/Button.h"
#include "Vyr/UI/Widgets/ExternalFileDragger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vyr
{
class LoopExportFolder;
class SampleBasedOscillator;
}

namespace tzr
{
using vyr::ExternalFileDragger;
using vyr::LoopExportFolder;

/*  The loop page's "Drag & Drop" button: a drag renders the current loop (audio, or MIDI while the slices
    are mapped to keys) into the process's private export folder and hands the file to the system as an
    external drag; once per press. A streamed sample has no copy in memory: its drag is refused.

    Threads: message thread. */
class DnDButton : public vyr::Button, public vyr::ElementView
{
  public:
    enum Kind
    {
        kNone = 0,
        kSample = 1,
        kStretch = 2,
        kSlice = 3,
        kMapped = 4,
    };
    static constexpr const char* kOscillatorPath = "/vyr/Selected Part/Program/Layer/Lupex/Oscillator";
    static constexpr const char* kMappedPath = "/vyr/Selected Part/Program/LupexMapped";

    explicit DnDButton(vyr::EngineProxy& proxy);
    ~DnDButton() override;

    /** Replaces the system drag (tests record the file instead). */
    void SetDragger(std::unique_ptr<ExternalFileDragger> dragger);
    /** Replaces the process's export folder (tests use one of their own). */
    void SetExportFolder(vyr::LoopExportFolder& folder) noexcept { exportFolder = &folder; }

    int GetKind() const noexcept { return kind; }
    vyr::Element* GetOscillator() const noexcept { return oscillator; }
    /** Writes the export of the current kind; nothing (and no file) when not ready or not writable. */
    std::optional<juce::File> ExportLoop();

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;

  protected:
    void ElementChanged(const vyr::ElementChange& change) override;

  private:
    void UpdateImages();
    void ShowImages(bool midi);

    int kind = kNone;
    vyr::Element* oscillator = nullptr;
    bool dragDone = false;
    std::unique_ptr<ExternalFileDragger> dragger;
    vyr::LoopExportFolder* exportFolder = nullptr;
};
} // namespace tzr
