#pragma once

// The sample editor as the elements that hold samples see it, and the questions a save from the editor may
// ask the user. Below the effects and the oscillators, so that every holder of a sample reaches them.

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <functional>

namespace vyr
{
class SampleRef;

/** What the elements that hold a sample need of the sample editor. The default has no modifications of any sample. */
class SampleEditorAccess
{
  public:
    virtual ~SampleEditorAccess() = default;
    virtual bool HasModifications(const SampleRef& sample) const;
    /** Offers to save the sample's unsaved modifications (the editor asks the user). True when it wrote them:
        newPath then names the new file, or stays empty when it wrote them in place. */
    virtual bool SaveModifications(const SampleRef& sample, Path& newPath) const;

    /** The installed editor, else the default. */
    static const SampleEditorAccess& Get();
    /** Null restores the default. The editor must outlive its installation. */
    static void Install(const SampleEditorAccess* editor);
};

/*  The questions a save from the editor may raise about a sample (keep a temporary one, save an edited one, and where). Each
   call returns at once and answers later on the message thread (the editor shows JUCE's asynchronous dialogs;
   tests answer from a double). Without one installed nothing is asked. Threads: message thread. */
class ImpulseSampleQuestions
{
  public:
    virtual ~ImpulseSampleQuestions() = default;
    /** An OK/Cancel question with a warning icon; answer(true) for OK. */
    virtual void AskOkCancel(const String& title, const String& message,
                             std::function<void(bool)> answer) = 0;
    /** A folder chooser opening at `start`; answer(empty path) when cancelled. */
    virtual void ChooseFolder(const String& title, const Path& start,
                              std::function<void(const Path&)> answer) = 0;
    /** A warning box; done() once it is closed. */
    virtual void ShowWarning(const String& title, const String& message, std::function<void()> done) = 0;

    static ImpulseSampleQuestions* Get();
    /** Null removes it. It must outlive its installation and any question under way. */
    static void Install(ImpulseSampleQuestions* questions);
};

/** Texts of the folder question, shared by every sample a save may write elsewhere. */
inline constexpr const char* kTemporaryImpulseFolderTitle =
    "Browse the directory you want to save the sample in";
inline constexpr const char* kTemporaryImpulseFolderErrorTitle = "Error";
inline constexpr const char* kTemporaryImpulseFolderError = "Could not write in directory";
} // namespace vyr
