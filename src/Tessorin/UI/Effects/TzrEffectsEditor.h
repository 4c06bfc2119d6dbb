#pragma once

#include "Vyr/UI/Editors/EffectsEditor.h"

#include <memory>

namespace vyr
{
class Element;
class TzrFXBrowser;

/*  The chain editor of the FX rack: choosing an effect for a slot opens the FX preset browser over the whole
    rack (a child of this editor's parent, since this editor rebuilds its children on every chain change,
    and every preview changes the chain). "OK" keeps what the last preview put into the slot; "Close" puts
    back what the slot held: the very effect instance, kept aside while the browser is open, so nothing of
    it (values, connections, name) is lost to a save-and-reload; an emptied or added slot is emptied or
    removed again.

    Threads: message thread. */
class TzrEffectsEditor : public EffectsEditor
{
  public:
    explicit TzrEffectsEditor(EngineProxy& proxy);
    ~TzrEffectsEditor() override;

    EffectEditor* CreateEffectEditor(EngineProxy& proxy, const String& path) override;
    /** Opens the browser for the slot (a slot at or beyond the end adds one); nothing without a chain. */
    void ChooseEffect(int slot) override;
    /** The browser's report: true for "OK", false for "Close". */
    void OnBrowserClosed(bool accepted);

    TzrFXBrowser* GetBrowser() const noexcept { return browser.get(); }

  private:
    std::unique_ptr<TzrFXBrowser> browser;
    /** The effect the slot held when the browser opened, kept alive outside the chain by this share. */
    std::shared_ptr<Element> keptEffect;
    /** The element whose chain the browser edits: "Close" restores only into that same element. */
    std::weak_ptr<Element> chainOwner;
    const Element* chainOwnerRaw = nullptr;
    /** The slot existed when the browser opened. */
    bool replacing = false;
    unsigned slotIndex = 0;
};
} // namespace vyr
