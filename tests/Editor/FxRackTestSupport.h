#pragma once

// Shared by the FX rack's tests: the rack of the multi page with its five tabs over the product's engine,
// shown in a real window, and the waits for its asynchronous tab changes.

#include "Editor/EffectEditorsTestSupport.h"
#include "Editor/WidgetTestSupport.h"

#include "Tessorin/UI/Effects/TzrEffectsEditor.h"
#include "Tessorin/UI/Effects/TzrTabbedEffectsEditor.h"
#include "Vyr/Engine/Parts/Part.h"

#include <memory>

namespace tzr::test
{
inline constexpr int kFxRackPartTab = 1;
inline constexpr int kFxRackAux1Tab = 2;
inline constexpr int kFxRackMasterTab = 4;
inline constexpr const char* kFxRackPartPath = "/vyr/Selected Part";

/** The tabs the multi page gives the rack, in its order. */
inline void AddFxRackTabs(vyr::TzrTabbedEffectsEditor& rack)
{
    rack.AddTab(vyr::String("PRESET"), vyr::String("/vyr/Selected Part/Program"), false);
    rack.AddTab(vyr::String("PART"), vyr::String(kFxRackPartPath), false);
    rack.AddTab(vyr::String("AUX1"), vyr::String("/vyr/Aux0"), true);
    rack.AddTab(vyr::String("AUX2"), vyr::String("/vyr/Aux1"), true);
    rack.AddTab(vyr::String("MASTER"), vyr::String("/vyr"), false);
}

/** Waits until the rack shows the chain editor of the path. */
inline bool WaitForFxRackPage(vyr::TzrTabbedEffectsEditor& rack, const char* path)
{
    return PumpEditorMessagesUntil(
        [&rack, path] {
            return rack.GetEffectsEditor() != nullptr &&
                   rack.GetEffectsEditor()->GetPath() == vyr::String(path);
        });
}

/** The product with its program, the rack of five tabs in a 720 x 300 window, showing the "PART" tab. */
class FxRackFixture
{
  public:
    FxRackFixture()
    {
        InstallFxProgram(product);
        rack = std::make_unique<vyr::TzrTabbedEffectsEditor>(*product.GetEngineProxy());
        AddFxRackTabs(*rack);
        window.Add(*rack, {0, 0, 720, 300});
        rack->SetCurrentTab(kFxRackPartTab);
        WaitForFxRackPage(*rack, kFxRackPartPath);
    }
    ~FxRackFixture()
    {
        window.window.removeAllChildren();
        rack.reset();
    }

    vyr::Part& part() { return EditorFirstPart(product); }
    vyr::TzrEffectsEditor* chainEditor()
    {
        return dynamic_cast<vyr::TzrEffectsEditor*>(rack->GetEffectsEditor());
    }

    Tessorin product;
    WidgetTestWindow window{720, 300};
    std::unique_ptr<vyr::TzrTabbedEffectsEditor> rack;
};
} // namespace tzr::test
