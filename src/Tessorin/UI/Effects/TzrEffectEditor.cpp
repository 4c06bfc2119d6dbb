/*
 * Hides the delete button once, at construction, when the effect's path starts with the program
 * chain's prefix.
 */
#include "Tessorin/UI/Effects/TzrEffectEditor.h"

#include "Vyr/UI/Widgets/Button.h"

namespace vyr
{
TzrEffectEditor::TzrEffectEditor(EngineProxy& proxy, const String& effectPath)
    : EffectEditor(proxy, effectPath)
{
    if (effectPath.StartsWith(String(kProgramChainPrefix)) && GetDeleteButton() != nullptr)
        GetDeleteButton()->setVisible(false);
}
} // namespace vyr
