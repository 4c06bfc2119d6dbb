// How a script processor saves and loads itself: the element node with "API_version", "script" (in clear
// or enciphered under a password), "ScriptData" and "state"; the two stages of a load (LoadState parks the
// node, PostLoad runs the script and restores its data); module presets; script state documents.
#include "Vyr/Script/ScriptProcessor.h"

#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/RecursiveLock.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/Engine/Parts/ProgramPassword.h"
#include "Vyr/Engine/Runtime/Engine.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Script/ScriptSettings.h"
#include "Vyr/Script/ScriptUI/WidgetManager.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

namespace vyr
{
namespace
{
// Element and attribute names of the saved format, shared by the load and save code below;
// changing one would stop documents already saved from being read back.
const char* const kApiVersion = "API_version";
const char* const kScript = "script";
const char* const kPass = "pass";
const char* const kScriptData = "ScriptData";
const char* const kState = "state";
// A child of this name marks a document that carries script data but no element attributes to
// apply: PostLoad then skips Element::LoadState and SetPendingState skips LoadAttributes.
const char* const kDummy = "Dummy";
const char* const kProperties = "Properties";
const char* const kScriptPath = "ScriptPath";
const char* const kOriginalProgramPath = "OriginalProgramPath";
const char* const kPresetPath = "PresetPath";

/** The text as CDATA; a text holding the CDATA end mark is written escaped instead, so that it cannot end
    the section early and corrupt the document. Readers get the same text either way. */
void AppendCData(tinyxml2::XMLElement& element, const String& text)
{
    tinyxml2::XMLText* node = element.GetDocument()->NewText(text.CStr());
    node->SetCData(text.View().find("]]>") == std::string_view::npos);
    element.InsertEndChild(node);
}

// A null element, or one without text, gives an empty string, so callers can pass the result of a
// child look-up unchecked.
String TextOf(const tinyxml2::XMLElement* element)
{
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return String(text != nullptr ? text : "");
}

/** A path on a volume whose name carries the legacy prefix, moved to the volume without it when only that
    one is mounted. */
String WithoutLegacyPrefix(const String& text)
{
    const Path path(text);
    const String volumeName = path.GetVolumeName();
    const std::string prefix = ScriptSettings::GetLegacyVolumePrefix();
    VFSHolder* registry = VFSHolder::GetInstance();
    // The text stays as it is if the volume is mounted under its full name, or if the shorter name
    // is not mounted either.
    if (registry == nullptr || prefix.size() != 3 || !text.View().starts_with("$") ||
        !volumeName.View().starts_with(prefix) || registry->GetVolumeByName(volumeName) != nullptr ||
        registry->GetVolumeByName(volumeName.Mid(3)) == nullptr)
        return text;
    // Skips the "$" and the three prefix characters, then puts the "$" back: with a prefix "abc",
    // "$abcKeys/a.lua" becomes "$Keys/a.lua".
    return String("$") + text.Mid(4);
}

bool IsOnContainer(const Path& path)
{
    // A path that does not exist counts as not on a container, whatever its volume name says.
    if (path.IsEmpty() || !path.Exists())
        return false;
    const std::shared_ptr<Volume> volume = path.GetVolume();
    return volume != nullptr && volume->GetKind() == Volume::KindContainer;
}
} // namespace

// ---- Ciphers ----------------------------------------------------------------------------------------------

String ScriptProcessor::EncodeScriptSource(const String& text, const String& key)
{
    return ProgramPassword::Encode(text, key);
}

String ScriptProcessor::DecodeScriptSource(const String& text, const String& key)
{
    return ProgramPassword::Decode(text, key);
}

// ---- Loading ----------------------------------------------------------------------------------------------

void ScriptProcessor::LoadModulePreset(tinyxml2::XMLElement& node, const ElementLoadContext& context)
{
    tinyxml2::XMLElement* properties = node.FirstChildElement(kProperties);
    if (node.FirstChildElement(kScript) == nullptr || properties == nullptr)
        return;
    const char* scriptPathText = properties->Attribute(kScriptPath);
    const Path scriptPath(scriptPathText != nullptr ? scriptPathText : "");
    std::shared_ptr<Volume> volume;
    // The first container found wins: the script's own volume, then that of the folder being
    // loaded from, then that of the recorded original program. A relative script path skips the
    // first choice, as its volume is not known yet.
    if (scriptPath.IsAbsolute() && IsOnContainer(scriptPath))
        volume = scriptPath.GetVolume();
    else if (IsOnContainer(context.baseFolder))
        volume = context.baseFolder.GetVolume();
    else if (const char* original = properties->Attribute(kOriginalProgramPath);
             original != nullptr && IsOnContainer(Path(original)))
        volume = Path(original).GetVolume();
    if (volume == nullptr)
        return;
    // The preset is looked up by volume and script name: "$Keys/scripts/arp.lua" on the volume
    // "Keys" leads to "arp.fxps" in the folder "Keys" under the patches folder.
    const Path presetPath = Path("$Resource/resource/lua/patches")
                                .GetChild(Path(volume->GetName()))
                                .GetChild(Path(scriptPath.GetFileNameWithoutExtension() + ".fxps"));
    if (!presetPath.Exists())
        return;
    tinyxml2::XMLDocument preset;
    const bool parsed = ReadXmlDocument(preset, presetPath);
    const tinyxml2::XMLElement* modulePreset = parsed ? preset.FirstChildElement("ModulePreset") : nullptr;
    const tinyxml2::XMLElement* processor =
        modulePreset != nullptr ? modulePreset->FirstChildElement("ScriptProcessor") : nullptr;
    const tinyxml2::XMLElement* script = processor != nullptr ? processor->FirstChildElement(kScript) : nullptr;
    if (script == nullptr)
    {
        // The program keeps its own script; a damaged shipped preset is told, not silently skipped.
        ReportError(String("Script"), String("The module preset %1 cannot be read; the script stored with "
                                             "the program is used.")
                                          .Arg(presetPath.ToString()));
        return;
    }
    // The stored script is deleted only now that its replacement is known to exist. The clone is
    // made in the node's own document, since tinyxml2 does not insert nodes of another one. It
    // lands at the end, which does no harm because children are found by name.
    node.DeleteChild(node.FirstChildElement(kScript));
    node.InsertEndChild(XmlDeepClone(script, node.GetDocument()));
}

bool ScriptProcessor::LoadState(const tinyxml2::XMLElement* node, const ElementLoadContext& context, int version)
{
    if (node == nullptr)
        return false;
    // Works on a copy: the preset and the moved paths must not alter the caller's document, and
    // the pending state keeps the tree after this call has returned.
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    document->InsertEndChild(XmlDeepClone(node, document.get()));
    tinyxml2::XMLElement* root = document->FirstChildElement();
    if (root == nullptr)
        return false;
    LoadModulePreset(*root, context);

    // A missing attribute reads as 0 and so never counts as newer. A higher version than the
    // supported one is only reported; the load goes on.
    scriptApiVersion = XmlGetOptionalInt(root, kApiVersion).value_or(0);
    if (scriptApiVersion > kScriptApiVersion)
        ReportError(String("Script"), String("This script was created with a more recent version of "
                                             "VYRScript: %1.\nPlease upgrade your software.")
                                          .Arg(scriptApiVersion));
    // Comes before the old manager is dropped, so a node without a script leaves the running
    // script and the pending state in place.
    if (root->FirstChildElement(kScript) == nullptr)
        return false;

    logger->Clear();
    if (luaManager != nullptr)
    {
        // The host bindings go while the manager still exists. After the reset there is no manager
        // until PostLoad runs LoadScript.
        UnexportParameters();
        luaManager.reset();
    }
    if (const char* name = root->Attribute("Name"))
        SetName(String(name));
    if (tinyxml2::XMLElement* properties = root->FirstChildElement(kProperties))
    {
        if (const char* text = properties->Attribute(kScriptPath))
        {
            Path path(text);
            // A relative path has to be made absolute here, where the base folder is known:
            // PostLoad later loads the attributes with an empty context.
            if (!path.IsEmpty() && !path.IsAbsolute())
            {
                path = context.baseFolder.GetChild(path).Resolve();
                path.Normalise(true);
            }
            const String moved = WithoutLegacyPrefix(path.ToString());
            // The moved path goes into the copy as well as the property, so that a failed element,
            // which writes this document back, saves the resolved path.
            properties->SetAttribute(kScriptPath, moved.CStr());
            SetProperty(String(kScriptPath), ElementProperty(moved, true));
        }
        if (const char* original = properties->Attribute(kOriginalProgramPath))
            if (const String moved = WithoutLegacyPrefix(String(original)); moved != String(original))
                SetProperty(String(kOriginalProgramPath), ElementProperty(moved, true));
    }
    // Only parks the document; no Lua runs before PostLoad, when the element has its place in the
    // tree. The version is kept for the Element::LoadState call made there.
    pendingState = Prepare(std::move(document));
    loadVersion = version;
    firstBlockAfterLoad = true;
    return true;
}

std::unique_ptr<ScriptProcessor::PendingState> ScriptProcessor::Prepare(
    std::unique_ptr<tinyxml2::XMLDocument> document)
{
    // Look-ups and the text copy are done here so that the audio thread finds plain flags and a
    // ready string. The document must not be null, though it may be empty.
    auto prepared = std::make_unique<PendingState>();
    const tinyxml2::XMLElement* root = document->FirstChildElement();
    if (root != nullptr)
    {
        prepared->dummy = root->FirstChildElement(kDummy) != nullptr;
        prepared->hasScriptData = root->FirstChildElement(kScriptData) != nullptr;
        if (const tinyxml2::XMLElement* state = root->FirstChildElement(kState))
        {
            // An empty "state" node still counts as saved text; only a missing node means there is
            // none.
            prepared->hasSavedText = true;
            prepared->savedText = TextOf(state).ToStdString();
        }
    }
    prepared->document = std::move(document);
    return prepared;
}

void ScriptProcessor::SetPendingState(std::unique_ptr<tinyxml2::XMLDocument> document)
{
    std::unique_ptr<PendingState> prepared = Prepare(std::move(document));
    tinyxml2::XMLElement* root = prepared->document->FirstChildElement();
    if (root != nullptr && !prepared->dummy)
    {
        // Script state documents carry no name, so the current one is put in before the attributes
        // are loaded.
        root->SetAttribute("Name", GetName().CStr());
        LoadAttributes(root, INT_MAX);
    }
    // The flag is set only when a root exists, so root needs no second check here.
    if (prepared->hasScriptData && GetWidgetManager() != nullptr)
        GetWidgetManager()->PrepareWidgetStates(root->FirstChildElement(kScriptData));
    // Handed over last, once its widget values are prepared; a state still waiting from an earlier
    // call is replaced.
    pendingState = std::move(prepared);
}

void ScriptProcessor::PostLoad()
{
    EventProcessor::PostLoad();
    // A loader's walks, past the program's lock: each holds the links' guard. Placed: the parent has one.
    Element* const parent = GetParent();
    // The nearest ancestor that has a parent is this element's parent exactly when that parent is
    // itself placed in a tree.
    const bool placed =
        parent != nullptr && FindAncestor([](const Element& up) { return up.GetParent() != nullptr; }) == parent;
    const bool underEngine = FindAncestorOfClass<Engine>() != nullptr;
    // Leaving here keeps the pending state, so a later PostLoad, with the element placed under an
    // engine, can still run the script.
    if (!placed || !underEngine || pendingState == nullptr)
        return;
    Program* program = FindProgram();
    // Remembered because restoring properties and values below may mark the program modified, and
    // loading is no edit by the user.
    const bool programWasClean = program != nullptr && !program->IsModified();
    const tinyxml2::XMLElement* root = pendingState->document->FirstChildElement();
    const tinyxml2::XMLElement* script = root != nullptr ? root->FirstChildElement(kScript) : nullptr;
    if (script == nullptr)
        return;
    // The script and then its data: the timer's delivery comes after both.
    const DeliveryPause pause(*this);

    const char* pass = script->Attribute(kPass);
    scriptPassword = String(pass != nullptr ? pass : "");
    String text = TextOf(script);
    if (scriptPassword.IsNotEmpty())
    {
        // Two steps in fixed order: the document key opens the stored password, and that password
        // opens the script. WriteScriptNodes does the reverse.
        scriptPassword = DecodeScriptSource(scriptPassword, ProgramPassword::GetDocumentKey());
        text = DecodeScriptSource(text, scriptPassword);
    }
    scriptSource = text;
    LoadScript();

    const String name = GetName();
    if (root->FirstChildElement(kDummy) == nullptr)
    {
        // Both paths are kept across the base load, which reads the document's properties and
        // could overwrite what is set now.
        const ElementProperty scriptPath = GetProperty(String(kScriptPath));
        const ElementProperty presetPath = GetProperty(String(kPresetPath));
        // The qualified call matters: the virtual LoadState would end in this class's override,
        // drop the manager just built and park the document again.
        Element::LoadState(root, ElementLoadContext(), loadVersion);
        if (scriptPath.IsSet())
            SetProperty(String(kScriptPath), scriptPath);
        if (presetPath.IsSet())
            SetProperty(String(kPresetPath), presetPath);
    }
    loadVersion = INT_MIN;
    SetName(name);

    try
    {
        // Widget values come before the load callback, so the script sees them restored. They are
        // also loaded after a failed script, provided a widget manager exists, whereas the
        // callback is not called then.
        if (const tinyxml2::XMLElement* data = root->FirstChildElement(kScriptData);
            data != nullptr && GetWidgetManager() != nullptr)
            GetWidgetManager()->LoadWidgetStates(data);
        if (!hasError && luaManager != nullptr)
            if (const tinyxml2::XMLElement* state = root->FirstChildElement(kState))
                luaManager->CallOnLoad(TextOf(state));
    }
    catch (const std::exception& error)
    {
        // No exception leaves the load. There is no event list here to put the all-sound-off and
        // all-notes-off into, so the flag leaves them to block processing.
        LogLuaError(error.what());
        SetHasError(true);
        pendingPanic = true;
    }
    // After a failure the document stays, because SaveState writes it back in place of the
    // element's current state.
    if (!hasError)
        pendingState.reset();
    if (program != nullptr && programWasClean)
        program->ClearModified();
}

// ---- Saving -----------------------------------------------------------------------------------------------

void ScriptProcessor::WriteScriptNodes(tinyxml2::XMLElement& node, bool withScript)
{
    tinyxml2::XMLDocument& document = *node.GetDocument();
    // Writes the version the script was loaded with, not the runtime's: a script loaded as 20 is
    // saved as 20.
    node.SetAttribute(kApiVersion, scriptApiVersion);
    if (withScript)
    {
        tinyxml2::XMLElement* script = document.NewElement(kScript);
        if (scriptPassword.IsNotEmpty())
        {
            // The password itself is stored enciphered under the document key, since PostLoad
            // needs it to decipher the script.
            script->SetAttribute(kPass,
                                 EncodeScriptSource(scriptPassword, ProgramPassword::GetDocumentKey()).CStr());
            AppendCData(*script, EncodeScriptSource(scriptSource, scriptPassword));
        }
        else
            AppendCData(*script, scriptSource);
        node.InsertEndChild(script);
    }
    if (luaManager == nullptr)
        return;
    if (ScriptUI::WidgetManager* widgets = luaManager->GetWidgetManager())
    {
        // Written before the error check, so the widget values of a failed script are saved too if
        // its manager remains.
        tinyxml2::XMLElement* data = document.NewElement(kScriptData);
        widgets->SaveWidgetStates(data);
        node.InsertEndChild(data);
    }
    if (hasError)
        return; // a failed script is not called again
    try
    {
        std::optional<String> saved;
        {
            // The element's lock covers the Lua call alone; the XML is built after its release.
            ScopedRecursiveLock guard(GetLock());
            saved = luaManager->CallOnSave();
        }
        // Without a returned value no "state" node is written, and the next load then skips the
        // load callback. An empty text does get a node, and the callback runs with it.
        if (saved)
        {
            tinyxml2::XMLElement* state = document.NewElement(kState);
            AppendCData(*state, *saved);
            node.InsertEndChild(state);
        }
    }
    catch (const std::exception& error)
    {
        // A throwing save callback costs only the "state" node: the script and widget data already
        // added stay, and the save goes on.
        LogLuaError(error.what());
        SetHasError(true);
        pendingPanic = true;
    }
}

void ScriptProcessor::SaveState(tinyxml2::XMLNode* parentNode, ElementIOContext& context)
{
    if (parentNode == nullptr || parentNode->GetDocument() == nullptr)
        return;
    // Not the parked references: they may hold the last reference of this processor's own program, and the
    // save goes on using this processor.
    DeliverQueuedMessages();
    Path scriptPath = GetScriptPath();
    if (!scriptPath.IsEmpty())
    {
        // A container holding the script is noted with its volume. A "$" volume that is not
        // mounted is noted by name alone, so the dependency is not lost.
        const std::shared_ptr<Volume> volume = scriptPath.GetVolume();
        if (volume != nullptr && volume->GetKind() == Volume::KindContainer)
            context.AddNeededVolume(volume.get(), volume->GetName());
        else if (volume == nullptr && scriptPath.GetVolumeName().IsNotEmpty() &&
                 scriptPath.ToString().View().starts_with("$"))
            context.AddNeededVolume(nullptr, scriptPath.GetVolumeName());
    }
    // MakeRelativeTo changes scriptPath itself, and the base SaveState below saves the property,
    // so the relative form has to be set there first.
    const bool madeRelative = !scriptPath.IsEmpty() && context.makePathsRelative &&
                              scriptPath.MakeRelativeTo(context.referencePath);
    if (!scriptPath.IsEmpty())
        SetProperty(String(kScriptPath), ElementProperty(scriptPath.ToString(), true));
    // Lets LoadModulePreset find the container later, when the program is loaded from a folder
    // outside it.
    if (const Program* program = FindProgram();
        program != nullptr && !program->GetProgramPath().IsEmpty() && IsOnContainer(program->GetProgramPath()))
        SetProperty(String(kOriginalProgramPath), ElementProperty(program->GetProgramPath().ToString(), true));

    if (hasError && pendingState != nullptr && pendingState->document->FirstChildElement() != nullptr)
    {
        // A clone is written, so the pending document remains for further saves.
        parentNode->InsertEndChild(
            XmlDeepClone(pendingState->document->FirstChildElement(), parentNode->GetDocument()));
        return;
    }
    EventProcessor::SaveState(parentNode, context);
    // Puts the absolute path back once the relative one is written: with the reference folder
    // "$Keys/Programs", "../Scripts/a.lua" becomes "$Keys/Scripts/a.lua" again.
    if (madeRelative && !scriptPath.IsAbsolute())
    {
        Path absolute = context.referencePath.GetChild(scriptPath).Resolve();
        absolute.Normalise(true);
        SetProperty(String(kScriptPath), ElementProperty(absolute.ToString(), true));
    }
    // Relies on the base class having appended this element's node as the last child of the
    // parent.
    if (tinyxml2::XMLElement* node = parentNode->LastChildElement())
        WriteScriptNodes(*node, true);
}

void ScriptProcessor::SaveScriptState(tinyxml2::XMLNode& parent)
{
    // A default context of its own: the volumes and path settings of a program save play no part
    // here.
    ElementIOContext context;
    EventProcessor::SaveState(&parent, context);
    tinyxml2::XMLElement* node = parent.LastChildElement();
    if (node == nullptr)
        return;
    // What belongs to the element rather than the script's state is taken out, so applying the
    // document elsewhere does not carry over this element's name, bypass or paths.
    node->DeleteAttribute("Name");
    node->DeleteAttribute("Bypass");
    if (tinyxml2::XMLElement* properties = node->FirstChildElement(kProperties))
        node->DeleteChild(properties);
    WriteScriptNodes(*node, false);
}
} // namespace vyr
