#include "Vyr/Import/BankDescription.h"

#include "Vyr/FileSystem/JuceInputStream.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/XmlDocument.h"
#include "Vyr/Utils/InputStream.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

namespace vyr
{
namespace
{
const char* const kDescriptionFile = "description.xml";
const char* const kPathNode = "PATH_NODE";
const char* const kNameAttribute = "Name";
const char* const kDescription = "DESCRIPTION";
/** Deeper than any bank's folders. JUCE's XML reader recurses once per level: a file nesting deeper could
    exhaust the loading thread's stack. */
constexpr int kMaxNesting = 256;

/** Whether the text opens more elements at once than kMaxNesting, counted over-generously (markup inside
    quotes counts too). */
bool NestsTooDeep(std::string_view text)
{
    int depth = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text[i] != '<')
            continue;
        const char next = text[i + 1];
        if (next == '/')
            --depth;
        else if (next != '?' && next != '!')
        {
            const std::size_t end = text.find('>', i);
            if (end == std::string_view::npos || text[end - 1] != '/')
                ++depth;
        }
        if (depth > kMaxNesting)
            return true;
    }
    return false;
}

juce::XmlElement* FindChildNamed(juce::XmlElement& node, const juce::String& name)
{
    for (auto* child : node.getChildWithTagNameIterator(kPathNode))
        if (child->getStringAttribute(kNameAttribute) == name)
            return child;
    return nullptr;
}

juce::String DescriptionText(const juce::XmlElement& description)
{
    juce::String text;
    for (const auto* child : description.getChildIterator())
    {
        if (child->isTextElement())
            text << child->getText();
        else if (child->getTagName() == "br")
            text << "\n";
    }
    // Descriptions written as escaped markup carry their line breaks as text.
    juce::String result;
    for (int start = 0;;)
    {
        const int found = text.indexOfIgnoreCase(start, "<br/>");
        if (found < 0)
        {
            result << text.substring(start);
            return result;
        }
        result << text.substring(start, found) << "\n";
        start = found + 5;
    }
}
} // namespace

std::optional<String> FindBankDescription(const String& descriptionXml, const String& pathInBank)
{
    if (NestsTooDeep(descriptionXml.View()))
        return std::nullopt;
    // Through the repairing conversion: a lead byte at the end of malformed text makes JUCE's parser read on
    // past the text's end.
    std::unique_ptr<juce::XmlElement> root = ParseWellFormedXml(descriptionXml.ToJuceString());
    if (root == nullptr)
        return std::nullopt;
    juce::XmlElement* node = root.get();
    for (const String& name : pathInBank.Split('/'))
    {
        juce::XmlElement* child = FindChildNamed(*node, name.ToJuceString());
        if (child == nullptr)
            break;
        node = child;
    }
    const juce::XmlElement* description = node->getChildByName(kDescription);
    if (description == nullptr)
        return std::nullopt;
    return String(DescriptionText(*description));
}

std::optional<String> ReadBankDescription(Volume& volume, const Path& fullPath)
{
    if (!volume.IsVersionOneContainer())
        return std::nullopt;
    const Path file = volume.GetRootPath().GetChild(Path(kDescriptionFile));
    if (!file.GetAttributes().exists)
        return std::nullopt;
    std::unique_ptr<InputStream> stream = file.CreateInputStream();
    if (stream == nullptr)
        return std::nullopt;
    JuceInputStream input(stream.release(), true);
    // The same cap as every XML document read whole; a stream of unknown length is read up to it.
    juce::MemoryBlock block;
    input.readIntoMemoryBlock(block, static_cast<ssize_t>(kMaxXmlDocumentBytes + 1));
    if (static_cast<std::int64_t>(block.getSize()) > kMaxXmlDocumentBytes)
        return std::nullopt;
    const juce::String text = juce::String::createStringFromData(block.getData(), static_cast<int>(block.getSize()));
    // The path inside the bank: the text after the volume's "$Name/".
    const String& full = fullPath.ToString();
    const std::optional<std::uint32_t> slash = full.IndexOf('/');
    const String inBank = slash ? full.Mid(*slash + 1) : String();
    return FindBankDescription(String(text), inBank);
}
} // namespace vyr
