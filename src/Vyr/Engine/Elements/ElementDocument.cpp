#include "Vyr/Engine/Elements/ElementDocument.h"

#include "Vyr/Engine/Elements/DocumentSampleReadAhead.h"
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementIOContext.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/FileSystem/FileSearch.h"
#include "Vyr/FileSystem/JuceInputStream.h"
#include "Vyr/FileSystem/SearchPaths.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Utils/InputStream.h"

#include <tinyxml2.h>

#include <memory>
#include <set>
#include <string>

namespace vyr
{
namespace
{
const char* const kCurrentRoot = "VYR4";
const char* const kLegacyRoot = "HalvaneProgram";
const char* const kNeededVolumeTag = "NeededFS";
const char* const kSourceAttribute = "Source";
const char* const kSearchFoldersKey = "SoundBanksFolders";
const char* const kErrorContext = "Loading";
/** Volumes of the older sampler's banks were renamed without this prefix; a volume not found under its
    recorded name is looked for under the shorter one. */
const char* const kLegacyVolumePrefix = "HV_";

std::unique_ptr<tinyxml2::XMLDocument> MakeDocument()
{
    return std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
}

// ---- Writing ----------------------------------------------------------------------------------------------

/** One "NeededFS" per recorded volume, in the context's order, each source once. A recorded volume that
    has been unmounted since is named by its recorded name, which the reader looks for like a moved file. */
void WriteNeededVolumes(tinyxml2::XMLElement& root, const ElementIOContext& context)
{
    const std::vector<std::shared_ptr<Volume>> mounted = VFSHolder::GetInstance()->GetVolumes();
    std::set<std::string> written;
    for (const auto& [volume, recordedName] : context.GetNeededVolumes())
    {
        String source = recordedName;
        for (const std::shared_ptr<Volume>& candidate : mounted)
        {
            if (volume != nullptr && candidate.get() == volume)
                source = candidate->GetBasePath().ToString();
        }
        if (!written.insert(source.ToStdString()).second)
            continue;
        tinyxml2::XMLElement* entry = root.GetDocument()->NewElement(kNeededVolumeTag);
        entry->SetAttribute(kSourceAttribute, source.CStr());
        root.InsertEndChild(entry);
    }
}

std::unique_ptr<tinyxml2::XMLDocument> BuildDocument(Element& element, ElementIOContext& context)
{
    std::unique_ptr<tinyxml2::XMLDocument> document = MakeDocument();
    tinyxml2::XMLElement* root = document->NewElement(context.legacyFormat ? kLegacyRoot : kCurrentRoot);
    document->InsertEndChild(root);
    element.SaveState(root, context);
    WriteNeededVolumes(*root, context);
    return document;
}

// ---- Volumes a document needs -----------------------------------------------------------------------------

/** Names that a folder search could take for something else: nothing, the folder itself or its parent,
    or a split file's pattern. */
bool IsSearchableName(const String& name)
{
    return name.IsNotEmpty() && name != String(".") && name != String("..") && !name.StartsWith("*");
}

/** The file to mount for a volume that is not where the document says: the first search folder holding a
    file of the volume's name, else of that name without the legacy prefix; the path unchanged when none
    has it. */
Path FindVolumeFile(Path path, String volumeName, const std::vector<SearchPaths::Entry>& folders,
                    bool searchSubfolders)
{
    bool searching = true;
    while (searching && !path.Exists())
    {
        bool found = false;
        if (IsSearchableName(volumeName))
        {
            for (const SearchPaths::Entry& folder : folders)
            {
                std::vector<FileSearch::Item> items{{Path(volumeName), false}};
                if (FileSearch::LocateFiles(folder.path, items, searchSubfolders || folder.recursive))
                {
                    path = items.front().first;
                    found = true;
                    break;
                }
            }
        }
        const String prefix(kLegacyVolumePrefix);
        if (found)
            searching = false;
        else if (volumeName.StartsWith(prefix) && volumeName.Length() > prefix.Length())
            volumeName = volumeName.Mid(prefix.Length());
        else
            searching = false;
    }
    return path;
}

// ---- Reading ----------------------------------------------------------------------------------------------

bool Refuse(Element& element, const String& detail)
{
    element.ReportError(String(kErrorContext), detail);
    return false;
}

bool LoadParsedDocument(Element& element, tinyxml2::XMLDocument& document, const ElementLoadContext& context)
{
    if (context.loadListener != nullptr)
    {
        ElementLoadListener::Visitor visitor(*context.loadListener);
        document.Accept(&visitor);
    }

    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr)
        return Refuse(element, "Unable to read the document (it is empty)");
    // The volumes the document needs are mounted whatever element it holds (a missing or wrong one is refused
    // after, leaving the element as it was); a volume that fails is reported.
    const bool legacy = String(root->Name()) != String(kCurrentRoot);
    MountNeededVolumes(*root, legacy, false, &element);
    const tinyxml2::XMLElement* node = root->FirstChildElement();
    if (node == nullptr)
        return Refuse(element, "Unable to read the document (it holds no element)");
    if (String(node->Name()) != element.GetTypeName().Get())
        return Refuse(element, String("Unable to load a '%1' document into a '%2'")
                                   .Arg(node->Name())
                                   .Arg(element.GetTypeName().Get()));
    const std::unique_ptr<BackgroundReadAhead> readAhead =
        ReadAheadDocumentSamples(*node, context.baseFolder, legacy);
    return element.LoadStateAndFinish(node, context,
                                      legacy ? DocumentFormat::legacy : DocumentFormat::current);
}

String DescribeParseError(const tinyxml2::XMLDocument& document)
{
    if (document.ErrorID() == tinyxml2::XML_ERROR_EMPTY_DOCUMENT)
        return "Unable to read the document (it is empty)";
    return String("Unable to read the document (not well-formed XML at line %1)")
        .Arg(document.ErrorLineNum());
}
} // namespace

void MountNeededVolumes(const tinyxml2::XMLElement& root, bool legacyPaths, bool searchSubfolders,
                        Element* reportTo)
{
    const tinyxml2::XMLElement* entry = root.FirstChildElement(kNeededVolumeTag);
    if (entry == nullptr)
        return;
    const std::vector<SearchPaths::Entry> folders = SearchPaths::ReadEntries(String(kSearchFoldersKey));
    for (; entry != nullptr; entry = entry->NextSiblingElement(kNeededVolumeTag))
    {
        const char* source = entry->Attribute(kSourceAttribute);
        Path path(source != nullptr ? source : "");
        if (legacyPaths)
            path.StripDollarOnNativeVolume();
        const String volumeName = path.GetFileName();
        if (volumeName.IsNotEmpty() && VFSHolder::GetInstance()->GetVolumeByName(volumeName) != nullptr)
            continue;
        path = FindVolumeFile(path, volumeName, folders, searchSubfolders);
        String error;
        // A volume that stays missing is reported; its samples report themselves as they load.
        if (!path.Mount(true, error) && reportTo != nullptr)
            reportTo->ReportError(String(kErrorContext), error);
    }
}

void SaveElementDocument(Element& element, std::vector<char>& out, ElementIOContext& context)
{
    const std::unique_ptr<tinyxml2::XMLDocument> document = BuildDocument(element, context);
    tinyxml2::XMLPrinter printer;
    document->Print(&printer);
    // CStrSize counts the terminating zero byte, which is not part of the document.
    const int size = printer.CStrSize() - 1;
    out.assign(printer.CStr(), printer.CStr() + (size > 0 ? size : 0));
}

bool SaveElementToFile(Element& element, const Path& path, ElementIOContext& context)
{
    const std::unique_ptr<tinyxml2::XMLDocument> document = BuildDocument(element, context);
    return WriteXmlDocument(*document, path);
}

bool LoadElementDocument(Element& element, const char* bytes, std::size_t size,
                         const ElementLoadContext& context)
{
    if (bytes == nullptr || size == 0)
        return Refuse(element, "Unable to read the document (it is empty)");
    const std::unique_ptr<tinyxml2::XMLDocument> document = MakeDocument();
    if (document->Parse(bytes, size) != tinyxml2::XML_SUCCESS)
        return Refuse(element, DescribeParseError(*document));
    return LoadParsedDocument(element, *document, context);
}

bool LoadElementDocument(Element& element, const std::vector<char>& bytes, const ElementLoadContext& context)
{
    return LoadElementDocument(element, bytes.data(), bytes.size(), context);
}

bool LoadElementFromFile(Element& element, const Path& path, const ElementLoadContext& context)
{
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr)
        return Refuse(element, String("Unable to open '%1'").Arg(path.ToString()));
    const std::unique_ptr<tinyxml2::XMLDocument> document = MakeDocument();
    JuceInputStream adaptor(stream.release(), true);
    if (!ParseXmlStream(*document, &adaptor))
    {
        // Without a parse error the stream was refused before parsing: empty, or beyond the size limit.
        if (document->Error())
            return Refuse(element, DescribeParseError(*document));
        return Refuse(element,
                      String("Unable to read '%1' (the file is empty or too large)").Arg(path.ToString()));
    }
    ElementLoadContext fileContext = context;
    fileContext.baseFolder = path.GetParent();
    return LoadParsedDocument(element, *document, fileContext);
}
} // namespace vyr
