#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/WildcardPathFilter.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/Utils/String.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace vyr::ScriptUI
{
/*  The view of a script's file selector: a column view over the base path, listing the folders and the files
    that match the file type's patterns. A selection and an activation of a selectable file are posted to the
    script through the wrapper with the path, checked here, in the message.

    Threads: message thread. */
class FileSelectorComponent : public FileColumnView
{
  public:
    /** Everything a full refresh applies. */
    struct Settings
    {
        Path root;
        Path file;
        int columnWidth = 120;
        int rowHeight = 20;
        int scrollBarThickness = 8;
        bool displayExtension = true;
        String fileType;
        bool solidFill = false;
        bool allowDnD = true;
        bool invertOnSelection = false;
        std::optional<juce::Font> font;
    };

    FileSelectorComponent(const Path& root, const String& fileType);
    ~FileSelectorComponent() override;

    void Apply(const Settings& settings);
    /** Opens the next (or previous) file under the root that the file type selects, and reports it as
        selected from the message loop's next turn; nothing when the walk runs out. */
    void SelectNeighbour(bool forward);
    const String& GetFileType() const noexcept { return fileType; }
    bool IsSelectable(const Path& path) const { return selectable->AcceptsEntry(path, false); }

    /** Maps the script's colours onto the view's own. */
    void colourChanged() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;

  private:
    void OnFileSelected(const Path& path, bool report);
    void OnFileOpened(const Path& path);
    void PostPath(std::int32_t kind, const Path& path);

    String fileType;
    std::unique_ptr<WildcardPathFilter> selectable;
    bool mappingColours = false;
};
} // namespace vyr::ScriptUI
