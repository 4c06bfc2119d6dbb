#include "Tessorin/UI/Effects/TzrFXBrowser.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Runtime/ProcessingElement.h"
#include "Vyr/Engine/Synth/HasInsertEffectsInterface.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/UI/Binding/EngineProxy.h"
#include "Vyr/UI/Widgets/Button.h"

#include <tinyxml2.h>

#include <cstring>

namespace vyr
{
namespace
{
FileBrowser::Options FxBrowserOptions(int mode, std::vector<int> groups)
{
    FileBrowser::Options options;
    options.mode = mode;
    options.volumeGroups = std::move(groups);
    options.showFiles = true;
    options.showFolders = true;
    options.showEjectButtons = false;
    return options;
}

/** Only effects may enter a chain: a known type of another kind (a part, an oscillator) is refused. */
bool FxBrowserIsEffectType(const char* typeName)
{
    const std::optional<ElementTypeInfo> type = ElementFactory::Instance().FindType(String(typeName));
    return type.has_value() &&
           (type->GetKind() == ElementKind::Effect || type->GetKind() == ElementKind::LegacyEffect);
}
} // namespace

TzrFXBrowser::TzrFXBrowser(EngineProxy& proxy, int mode, std::vector<int> volumeGroups, const String& chain,
                           int slotIndex)
    : FileBrowser(proxy, FxBrowserOptions(mode, std::move(volumeGroups))), engineProxy(proxy),
      chainPath(chain), slot(slotIndex)
{
    for (Button* button : {GetOkButton(), GetCloseButton()})
    {
        if (button == nullptr)
            continue;
        button->setColour(juce::TextButton::textColourOffId, juce::Colour(0xffffffff));
        button->setColour(juce::TextButton::textColourOnId, juce::Colour(0xffffffff));
        button->setColour(juce::TextButton::buttonColourId, juce::Colours::black.withAlpha(0.2f));
        button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff0000ff));
    }
    SetShowFileExtensions(false);
}

TzrFXBrowser::~TzrFXBrowser() = default;

void TzrFXBrowser::buttonClicked(juce::Button* button)
{
    // The base reports closed after accepting; a click posted from inside would act twice. The report may
    // delete this browser.
    const juce::Component::SafePointer<TzrFXBrowser> alive(this);
    acceptingOk = button == GetOkButton();
    FileBrowser::buttonClicked(button);
    if (alive != nullptr)
        acceptingOk = false;
}

void TzrFXBrowser::OnFileChosen(const Path&)
{
    if (acceptingOk)
        return;
    if (Button* ok = GetOkButton())
        ok->triggerClick();
}

void TzrFXBrowser::OnFileSelected(const Path& path)
{
    FileBrowser::OnFileSelected(path);
    PreviewPreset(engineProxy, chainPath, static_cast<unsigned>(slot), path);
}

std::shared_ptr<ProcessingElement> TzrFXBrowser::LoadPresetEffect(const Path& path)
{
    if (path.IsDirectory() || !(path.GetExtension() == String(kPresetExtension)))
        return nullptr;
    tinyxml2::XMLDocument document;
    if (!ReadXmlDocument(document, path))
        return nullptr;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr || std::strcmp(root->Name(), kPresetRoot) != 0)
        return nullptr;
    const tinyxml2::XMLElement* node = root->FirstChildElement();
    if (node == nullptr || !FxBrowserIsEffectType(node->Name()))
        return nullptr;
    auto effect =
        std::dynamic_pointer_cast<ProcessingElement>(ElementFactory::Instance().Create(String(node->Name())));
    if (effect == nullptr)
        return nullptr;
    ElementLoadContext options;
    options.loadConnections = true;
    if (!effect->LoadStateAndFinish(node, options, DocumentFormat::legacy))
        return nullptr;
    // The chain names it uniquely as it enters.
    effect->SetName(String());
    return effect;
}

bool TzrFXBrowser::PreviewPreset(EngineProxy& proxy, const String& chainPath, unsigned slot, const Path& path)
{
    auto* chain = dynamic_cast<HasInsertEffectsInterface*>(proxy.getElement(chainPath, false));
    if (chain == nullptr)
        return false;
    const std::shared_ptr<ProcessingElement> effect = LoadPresetEffect(path);
    if (effect == nullptr)
        return false;
    ScopedRecursiveLock hold(chain->GetInsertChainLock());
    effect->SetProperty(String(kPresetPathProperty), ElementProperty(path.ToString(), true));
    chain->SetInsertEffect(effect.get(), slot);
    return true;
}
} // namespace vyr
