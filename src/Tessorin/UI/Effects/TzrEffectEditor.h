#pragma once

#include "Vyr/UI/Editors/EffectEditor.h"

namespace vyr
{
/*  One row of the FX rack: the effect editor, except that the effects of the selected part's program (which
    come with the sound) have no delete button; they can still be edited, bypassed and replaced.

    Threads: message thread. */
class TzrEffectEditor : public EffectEditor
{
  public:
    static constexpr const char* kProgramChainPrefix = "/vyr/Selected Part/Program/";

    TzrEffectEditor(EngineProxy& proxy, const String& effectPath);
};
} // namespace vyr
