/*
 * Lets the user pick, step through and save presets of the bound element. The menu and the arrows
 * both load through LoadModulePreset, which checks the file before LoadInto changes each target
 * under its lock. The path of the last preset is stored on the element as a property, and the
 * label and the arrows start from that, so the display keeps no current preset of its own. The
 * menu and the file chooser answer later, through a self pointer that is tested for null because
 * the display may be gone by then.
 */
#include "Tessorin/UI/Effects/ArpPresetDisplay.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/UI/Binding/ElementProxy.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace tzr
{
namespace
{
constexpr float kPresetDisplayFontHeight = 12.0f;
constexpr int kPresetDisplayArrowWidth = 16;
constexpr int kPresetDisplayArrowHeight = 19;
constexpr int kPresetDisplaySaveWidth = 75;
constexpr int kPresetDisplayHeight = 23;
/** The label starts after the page's own controls on the left... */
constexpr int kPresetDisplayLabelX = 200;
/** ... and the save button keeps this much of the right edge free. */
constexpr int kPresetDisplaySaveRightGap = 90;
constexpr int kPresetDisplayLabelToSaveGap = 15;
/** Standard item height of the preset menu. */
constexpr int kPresetDisplayMenuItemHeight = 18;
const char* const kPresetDisplayDefaultName = "Default";

/** The roots a module preset may have; presets of the effect browser are read in the older layout. */
const char* const kPresetDisplayRoots[] = {"ModulePreset", "FXPreset", "BeatOscillator"};

/** Every element a bound object stands for: the matches of a wildcard proxy, or the element itself. */
std::vector<vyr::Element*> PresetDisplayTargets(vyr::Element* bound)
{
    if (bound == nullptr)
        return {};
    // A proxy without matches gives an empty list, so callers test for that before they use
    // front().
    if (auto* proxy = dynamic_cast<vyr::ElementProxy*>(bound))
        return {proxy->GetTargets().begin(), proxy->GetTargets().end()};
    return {bound};
}
} // namespace

ArpPresetDisplay::ArpPresetDisplay(vyr::EngineProxy& proxy, const vyr::Path& factory, const vyr::Path& user,
                                   const vyr::String& presetExtension)
    : vyr::SimpleElementView(proxy), factoryFolder(factory), userFolder(user), extension(presetExtension),
      label("PresetDisplay", "Default"), previousButton("PrevButton", "Load the previous preset"),
      nextButton("NextButton", "Load the next preset"), saveButton("Save", {}), self(this)
{
    setName("PresetDisplay");
    juce::Font font(kPresetDisplayFontHeight);
    // The display has no parent yet, so this asks the default look and feel; with one of another
    // type the plain JUCE font stays.
    if (auto* system = dynamic_cast<vyr::VyrLookAndFeel*>(&getLookAndFeel()))
        font = system->GetDefaultFont(kPresetDisplayFontHeight);
    font.setHeight(kPresetDisplayFontHeight);

    addAndMakeVisible(label);
    // Clicks on the label open the menu: they belong to the display.
    label.setInterceptsMouseClicks(false, false);
    label.setFont(font);
    label.setColour(juce::Label::backgroundColourId, juce::Colour(0xff1a1a1a));
    label.setColour(juce::Label::textColourId, juce::Colour(0xffffffff));
    label.setJustificationType(juce::Justification::centred);

    previousButton.SetText(vyr::String("<"));
    nextButton.SetText(vyr::String(">"));
    previousButton.SetImages(
        vyr::Button::Images::Pictures(kPrevOff, kPrevOn, kPresetDisplayArrowWidth, kPresetDisplayArrowHeight), false);
    nextButton.SetImages(
        vyr::Button::Images::Pictures(kNextOff, kNextOn, kPresetDisplayArrowWidth, kPresetDisplayArrowHeight), false);
    saveButton.SetImages(
        vyr::Button::Images::Pictures(kSaveOff, kSaveOn, kPresetDisplaySaveWidth, kPresetDisplayHeight), false);
    const int allEdges = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight |
                         juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom;
    previousButton.setConnectedEdges(allEdges);
    nextButton.setConnectedEdges(allEdges);
    for (vyr::Button* button : {&previousButton, &nextButton, &saveButton})
    {
        addAndMakeVisible(*button);
        button->addListener(this);
    }
}

ArpPresetDisplay::~ArpPresetDisplay()
{
    // Drops a file dialog that is still open and then the binding, while the members their
    // callbacks use still exist.
    chooser.reset();
    ClearPath();
}

std::vector<const char*> ArpPresetDisplay::GetImagePaths()
{
    return {kPrevOff, kPrevOn, kNextOff, kNextOn, kSaveOff, kSaveOn};
}

// ---- Layout and mouse
// -----------------------------------------------------------------------------------------

void ArpPresetDisplay::resized()
{
    // Without an element nothing is placed; ElementChanged calls this again when one arrives.
    if (GetElement() == nullptr)
        return;
    const int w = getWidth();
    // At a width of 700 the save button starts at 610, the label runs from 200 to 595 (610 - 200 -
    // 15 = 395 wide) and the next arrow starts at 579, inside the label's right end.
    saveButton.setBounds(w - kPresetDisplaySaveRightGap, 0, kPresetDisplaySaveWidth, kPresetDisplayHeight);
    label.setBounds(kPresetDisplayLabelX, 0,
                    saveButton.getX() - kPresetDisplayLabelX - kPresetDisplayLabelToSaveGap,
                    kPresetDisplayHeight);
    previousButton.setBounds(label.getX(), 2, kPresetDisplayArrowWidth, kPresetDisplayArrowHeight);
    nextButton.setBounds(label.getRight() - kPresetDisplayArrowWidth, 2, kPresetDisplayArrowWidth,
                         kPresetDisplayArrowHeight);
}

bool ArpPresetDisplay::hitTest(int x, int y)
{
    // Points elsewhere fall through to whatever lies behind, such as the page's buttons left of
    // the label. The arrows need no test of their own because they lie within the label's bounds.
    return label.getBounds().contains(x, y) || saveButton.getBounds().contains(x, y);
}

void ArpPresetDisplay::mouseDown(const juce::MouseEvent& event)
{
    if (GetElement() == nullptr)
        return;
    const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
    // The arrows share the label's area, so their bounds are ruled out here and only the rest of
    // the label opens the menu.
    if (!label.getBounds().contains(at) || previousButton.getBounds().contains(at) ||
        nextButton.getBounds().contains(at))
        return;
    ShowPresetMenu();
}

void ArpPresetDisplay::buttonClicked(juce::Button* button)
{
    if (GetElement() == nullptr)
        return;
    if (button == &previousButton)
        StepPreset(GetBoundPresetPath(), true);
    else if (button == &nextButton)
        StepPreset(GetBoundPresetPath(), false);
    else if (button == &saveButton)
        SavePreset();
}

void ArpPresetDisplay::ElementChanged(const vyr::ElementChange& change)
{
    // The base class goes first, because the code below relies on GetElement() being up to date.
    vyr::SimpleElementView::ElementChanged(change);
    if (GetElement() == nullptr)
        return;
    const vyr::Path path = GetBoundPresetPath();
    label.setText(path.IsEmpty() ? juce::String(kPresetDisplayDefaultName)
                                 : path.GetFileNameWithoutExtension().ToJuceString(),
                  juce::dontSendNotification);
    // Catches up on the layout that resized() skipped while unbound. With no width yet, the first
    // setBounds does it.
    if (getWidth() > 0)
        resized();
}

vyr::Path ArpPresetDisplay::GetBoundPresetPath() const
{
    if (vyr::Element* bound = GetElement())
        return vyr::Path(bound->GetProperty(vyr::String(kPresetPathProperty)).GetString(vyr::String()));
    return {};
}

void ArpPresetDisplay::ShowPresetName(const vyr::Path& path)
{
    // Unlike the update in ElementChanged, this one tells the label's listeners, and does so
    // before it returns.
    label.setText(path.GetFileNameWithoutExtension().ToJuceString(), juce::sendNotificationSync);
}

// ---- The menu
// -------------------------------------------------------------------------------------------------

ArpPresetDisplay::PresetMenus ArpPresetDisplay::BuildPresetMenus()
{
    PresetMenus menus;
    // Ids start at 1 because JUCE reports 0 for a menu closed without a choice.
    int nextId = 1;
    if (factoryFolder.IsDirectory())
        menus.factory.AddFolder(nextId, factoryFolder, extension, vyr::FilePopupMenu::AnyFile);
    // Both folders share one counter, since the user menu is shown inside the factory menu and ids
    // must not clash. If the factory files take ids 1 to 5, firstUserId is 6: a result of 5 is
    // looked up in the factory menu and 6 in the user menu.
    menus.firstUserId = nextId;
    // A folder that cannot be made lists nothing.
    if (!userFolder.Exists())
        userFolder.CreateDirectory(true);
    menus.user.AddFolder(nextId, userFolder, extension, vyr::FilePopupMenu::AnyFile);
    if (menus.user.getNumItems() > 0)
    {
        if (menus.factory.getNumItems() > 0)
            menus.factory.addSeparator();
        menus.factory.addSubMenu("User", menus.user);
    }
    return menus;
}

void ArpPresetDisplay::ApplyPresetMenuResult(const PresetMenus& menus, int itemId)
{
    if (itemId <= 0)
        return;
    const vyr::Path path =
        itemId < menus.firstUserId ? menus.factory.GetPath(itemId) : menus.user.GetPath(itemId);
    // The file may have vanished while the menu was open, so it is tested again. The label changes
    // only after a successful load.
    if (!path.IsEmpty() && path.Exists() && LoadPreset(path))
        ShowPresetName(path);
}

void ArpPresetDisplay::ShowPresetMenu()
{
    // The menu is shown asynchronously, so this function returns before the choice is made. The
    // callback shares ownership of the menus to keep their id to path tables alive until then.
    auto menus = std::make_shared<PresetMenus>(BuildPresetMenus());
    menus->factory.showMenuAsync(juce::PopupMenu::Options()
                                     .withTargetComponent(&label)
                                     .withMinimumWidth(label.getWidth())
                                     .withStandardItemHeight(kPresetDisplayMenuItemHeight),
                                 [display = self, menus](int result)
                                 {
                                     if (display != nullptr)
                                         display->ApplyPresetMenuResult(*menus, result);
                                 });
}

// ---- Loading
// --------------------------------------------------------------------------------------------------

bool ArpPresetDisplay::LoadPreset(const vyr::Path& path)
{
    return LoadModulePreset(PresetDisplayTargets(GetElement()), path);
}

// Everything that can be judged from the file is checked before an element is touched: readable
// XML, an accepted root and a first child named after the first target's type. False means that a
// check or at least one target failed.
bool ArpPresetDisplay::LoadModulePreset(const std::vector<vyr::Element*>& targets, const vyr::Path& path)
{
    if (targets.empty() || targets.front() == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    if (!vyr::ReadXmlDocument(document, path))
        return false;
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr)
        return false;
    bool known = false;
    for (const char* accepted : kPresetDisplayRoots)
        known = known || std::strcmp(root->Name(), accepted) == 0;
    if (!known)
        return false;
    const tinyxml2::XMLElement* module = root->FirstChildElement();
    if (module == nullptr)
        return false;
    // The root's name alone picks the layout: FXPreset is read as legacy, the other two accepted
    // roots as current.
    const int version = std::strcmp(root->Name(), "FXPreset") == 0 ? vyr::DocumentFormat::legacy
                                                                   : vyr::DocumentFormat::current;
    // Decided on the first match: a preset of another module type never touches any of them.
    if (std::strcmp(module->Name(), targets.front()->GetTypeName().Get().CStr()) != 0)
        return false;
    bool all = true;
    // LoadInto stands left of "&& all", so it runs for the remaining targets even after a failure.
    // If the second of three fails, the first and third are still loaded and the result is false.
    // A null target counts as a failure.
    for (vyr::Element* target : targets)
        all = target != nullptr && LoadInto(*target, path, module, version) && all;
    return all;
}

bool ArpPresetDisplay::LoadInto(vyr::Element& element, const vyr::Path& path, const void* moduleNode,
                                int version)
{
    // The cast holds only if the caller passes a tinyxml2::XMLElement, as the void pointer cannot
    // be checked.
    const auto* module = static_cast<const tinyxml2::XMLElement*>(moduleNode);
    // Tested again for each target, because the caller compared only the first and a wildcard may
    // match elements of other types.
    if (std::strcmp(module->Name(), element.GetTypeName().Get().CStr()) != 0)
        return false;
    vyr::ScopedRecursiveLock hold(element.GetLock());
    const vyr::String name = element.GetName().Get();
    vyr::ElementLoadContext options;
    // Relative paths in the preset are resolved from its own folder, the counterpart of the
    // reference path that SavePresetTo writes with.
    options.baseFolder = path.GetParent();
    options.loadConnections = false;
    if (!element.LoadStateAndFinish(module, options, version))
        return false;
    // The element keeps its place in the tree whatever name the file holds.
    element.SetName(name);
    element.SetProperty(vyr::String(kPresetPathProperty), vyr::ElementProperty(path.ToString(), true));
    return true;
}

// Steps to the neighbouring preset in the folder tree that holds the current one and loads it.
void ArpPresetDisplay::StepPreset(const vyr::Path& current, bool backwards)
{
    vyr::Path root = factoryFolder;
    vyr::Path file = current;
    const vyr::String& text = current.ToString();
    // The tree is chosen by whether its path occurs in the current preset's path, with the factory
    // folder tried first. An empty folder path is left out, as it says nothing about where the
    // preset lies.
    if (!factoryFolder.IsEmpty() && text.Contains(factoryFolder.ToString().CStr()))
        root = factoryFolder;
    else if (!userFolder.IsEmpty() && text.Contains(userFolder.ToString().CStr()))
        root = userFolder;
    else
    {
        if (!FindFirstPreset(factoryFolder, file, extension))
            return;
        backwards = false;
    }
    for (;;)
    {
        vyr::Path candidate;
        const bool found = backwards ? file.FindPreviousFile(candidate, root, true, true)
                                     : file.FindNextFile(candidate, root, true, true);
        // Getting back the file the search started from means there is no other one; going on
        // would repeat the same step.
        if (!found || candidate == file)
            return;
        if (!(candidate.GetExtension() == extension))
        {
            // Files with another extension are stepped over: going forward from a.arp with b.txt
            // and c.arp behind it, the search continues from b.txt and loads c.arp.
            file = candidate;
            continue;
        }
        if (LoadPreset(candidate))
            ShowPresetName(candidate);
        return;
    }
}

// Searches depth first in the order List gives, so a preset inside an earlier subfolder wins over
// a later file beside that subfolder. The out path is written only when true is returned.
bool ArpPresetDisplay::FindFirstPreset(const vyr::Path& folder, vyr::Path& out, const vyr::String& extension)
{
    std::vector<vyr::Path> entries;
    folder.List(entries);
    for (const vyr::Path& entry : entries)
    {
        if (entry.IsDirectory())
        {
            if (FindFirstPreset(entry, out, extension))
                return true;
        }
        else if (entry.GetExtension() == extension)
        {
            out = entry;
            return true;
        }
    }
    return false;
}

// ---- Saving
// ---------------------------------------------------------------------------------------------------

bool ArpPresetDisplay::SavePreset()
{
    // True means that the dialog was opened, not that a preset was saved; the writing happens in
    // the callback.
    if (GetElement() == nullptr || !userFolder.CreateDirectory(true))
        return false;
    const juce::File start(userFolder.GetAbsolutePath().ToString().ToJuceString());
    // Kept in a member because a FileChooser must outlive its asynchronous dialog; a local one
    // would be destroyed on return.
    chooser =
        std::make_unique<juce::FileChooser>("Save Module as...", start, "*" + extension.ToJuceString(), true);
    chooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::warnAboutOverwriting,
                         [display = self](const juce::FileChooser& chosen)
                         {
                             // A cancelled dialog gives an empty File, which is not saved.
                             const juce::File file = chosen.getResult();
                             if (display != nullptr && file != juce::File())
                                 display->SavePresetTo(file);
                         });
    return true;
}

bool ArpPresetDisplay::SavePresetTo(const juce::File& chosen)
{
    const std::vector<vyr::Element*> targets = PresetDisplayTargets(GetElement());
    if (targets.empty())
        return false;
    juce::File file = chosen;
    // The extension is appended, not swapped in, so dots in a name survive: with ".arp", "lead"
    // becomes "lead.arp" and "v1.2" becomes "v1.2.arp".
    if (!file.hasFileExtension(extension.ToJuceString()))
        file = juce::File(file.getFullPathName() + extension.ToJuceString());
    const vyr::Path target{vyr::String(file.getFullPathName())};

    tinyxml2::XMLDocument document;
    // The document owns every node it creates, so the root is never deleted by hand.
    tinyxml2::XMLElement* root = document.NewElement(kWrittenRoot);
    document.InsertEndChild(root);
    vyr::ElementIOContext context;
    // Paths are stored relative to the preset's folder, so the preset and the files it refers to
    // can be moved together.
    context.makePathsRelative = true;
    context.referencePath = target.GetParent();
    // With a wildcard binding the state of the first match is the one written, while the loop
    // below records the new path on every match.
    targets.front()->SaveState(root, context);
    // Written aside and moved over the file: a failed save leaves the previous one.
    if (!vyr::WriteXmlDocument(document, target))
        return false;
    for (vyr::Element* element : targets)
        element->SetProperty(vyr::String(kPresetPathProperty), vyr::ElementProperty(target.ToString(), true));
    ShowPresetName(target);
    return true;
}
} // namespace tzr
