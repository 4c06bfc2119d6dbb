// The older sampler's program files: an XML wrapper "HalvaneProgram" that lists the sound-bank volumes the
// program needs ("NeededFS") around a "Program" element in the current element format.
//
// This converter comes first in the loader's chain, so every file offered as a program passes here: a
// sample of gigabytes among them. It looks at the first bytes before reading anything whole, and reads no
// more than an XML document may hold.
#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Synth/BasicSynthElement.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Utils/InputStream.h"

#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vyr
{
namespace
{
const char* const kHalvaneRoot = "HalvaneProgram";
const char* const kHalvaneProgramTag = "Program";
const char* const kHalvaneRepairedExtension = ".hvp";
// Enough to see past a byte-order mark, blank lines and stray bytes to the document's first "<".
constexpr int kHalvaneHeadBytes = 4096;
constexpr int kHalvaneReadPiece = 1 << 16;
// Bytes the older sampler's text editor left in its files; removed only from its own ".hvp" files.
constexpr unsigned char kHalvaneStrayZero = 0x00;
constexpr unsigned char kHalvaneStrayAccent = 0xE0;

bool HalvaneIsStray(unsigned char byte)
{
    return byte == kHalvaneStrayZero || byte == kHalvaneStrayAccent;
}

bool HalvaneIsBlank(unsigned char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

/** Whether the first bytes can begin an XML document: after a UTF-8 byte-order mark, blanks and (for a
    file the repair applies to) stray bytes, a "<". */
bool HalvaneLooksLikeXml(const std::vector<char>& head, bool repairable)
{
    std::size_t at = 0;
    if (head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xEF &&
        static_cast<unsigned char>(head[1]) == 0xBB && static_cast<unsigned char>(head[2]) == 0xBF)
        at = 3;
    for (; at < head.size(); ++at)
    {
        const auto byte = static_cast<unsigned char>(head[at]);
        if (HalvaneIsBlank(byte) || (repairable && HalvaneIsStray(byte)))
            continue;
        return byte == '<';
    }
    return false;
}

/** Reads up to limit bytes more into bytes; false when the stream holds more than limit in all. */
bool HalvaneReadRest(InputStream& stream, std::vector<char>& bytes, std::int64_t limit)
{
    std::vector<char> piece(kHalvaneReadPiece);
    for (;;)
    {
        const int read = stream.Read(piece.data(), kHalvaneReadPiece);
        if (read <= 0)
            return true;
        if (static_cast<std::int64_t>(bytes.size()) + read > limit)
            return false;
        bytes.insert(bytes.end(), piece.data(), piece.data() + read);
    }
}

/** The file's bytes when they may be a legacy program document; empty otherwise. */
std::vector<char> HalvaneReadCandidate(const Path& file, bool repairable)
{
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
        return {};
    const std::int64_t length = stream->GetLength();
    if (length == 0 || length > kMaxXmlDocumentBytes)
        return {};
    std::vector<char> bytes(kHalvaneHeadBytes);
    const int head = stream->Read(bytes.data(), kHalvaneHeadBytes);
    bytes.resize(static_cast<std::size_t>(std::max(head, 0)));
    if (!HalvaneLooksLikeXml(bytes, repairable))
        return {};
    if (!HalvaneReadRest(*stream, bytes, kMaxXmlDocumentBytes))
        return {};
    return bytes;
}

bool HalvaneParse(tinyxml2::XMLDocument& document, std::vector<char>& bytes, bool repairable)
{
    if (document.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS)
        return true;
    if (!repairable)
        return false;
    bytes.erase(std::remove_if(bytes.begin(), bytes.end(),
                               [](char byte) { return HalvaneIsStray(static_cast<unsigned char>(byte)); }),
                bytes.end());
    document.Clear();
    return !bytes.empty() && document.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS;
}

ElementLoadContext HalvaneLoadContext(const Path& file, ElementLoadListener* listener)
{
    // The "Streaming" attribute written into the program carries the caller's choice instead of an override.
    ElementLoadContext context;
    context.baseFolder = file.GetParent();
    context.loadConnections = true;
    context.upgradeInterpolation = false;
    context.loadListener = listener;
    return context;
}
} // namespace

std::shared_ptr<Element> LoadHalvaneProgram(const Path& file, bool streaming, ElementLoadListener* listener)
{
    const bool repairable = file.GetExtension().ToLower() == String(kHalvaneRepairedExtension);
    std::vector<char> bytes = HalvaneReadCandidate(file, repairable);
    if (bytes.empty())
        return nullptr;
    tinyxml2::XMLDocument document;
    if (!HalvaneParse(document, bytes, repairable))
        return nullptr;
    tinyxml2::XMLElement* root = document.FirstChildElement();
    if (root == nullptr || String(root->Name()) != String(kHalvaneRoot))
        return nullptr;

    if (listener != nullptr)
    {
        ElementLoadListener::Visitor visitor(*listener);
        document.Accept(&visitor);
    }
    // The program loads without the banks it cannot find: its samples say so as they load.
    MountNeededVolumes(*root, true, true, nullptr);

    tinyxml2::XMLElement* node = root->FirstChildElement(kHalvaneProgramTag);
    if (node == nullptr)
        return nullptr;
    std::shared_ptr<Element> program = ElementFactory::Instance().Create(String(node->Name()));
    if (program == nullptr)
        return nullptr;
    node->SetAttribute("ProgramPath", file.ToString().CStr());
    // Booleans in element documents are "1" and "0".
    node->SetAttribute("Streaming", streaming ? "1" : "0");
    // A program read partly is still the user's program: what did not load reports itself.
    program->LoadStateAndFinish(node, HalvaneLoadContext(file, listener), DocumentFormat::legacy);
    program->SetParameter(BasicSynthElement::GetDisplayNameId(), file.GetFileName());
    return program;
}
} // namespace vyr
