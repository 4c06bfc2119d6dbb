/*
 * Keeps one process-wide atomic pointer each for the editor and the questions; Install swaps it,
 * Get loads it, and neither owns its object.
 */
#include "Vyr/Samples/SampleEditorAccess.h"

#include <atomic>

namespace vyr
{
namespace
{
const SampleEditorAccess defaultEditor;
std::atomic<const SampleEditorAccess*> installedEditor{nullptr};
std::atomic<ImpulseSampleQuestions*> installedImpulseQuestions{nullptr};
} // namespace

bool SampleEditorAccess::HasModifications(const SampleRef&) const
{
    return false;
}

bool SampleEditorAccess::SaveModifications(const SampleRef&, Path&) const
{
    return false;
}

const SampleEditorAccess& SampleEditorAccess::Get()
{
    // Loaded once into a local, so an Install(nullptr) on another thread cannot turn the pointer
    // null between the test and the dereference.
    const SampleEditorAccess* editor = installedEditor.load();
    return editor != nullptr ? *editor : defaultEditor;
}

void SampleEditorAccess::Install(const SampleEditorAccess* editor)
{
    installedEditor.store(editor);
}

ImpulseSampleQuestions* ImpulseSampleQuestions::Get()
{
    return installedImpulseQuestions.load();
}

void ImpulseSampleQuestions::Install(ImpulseSampleQuestions* questions)
{
    installedImpulseQuestions.store(questions);
}
} // namespace vyr
