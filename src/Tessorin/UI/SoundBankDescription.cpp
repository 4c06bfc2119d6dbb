/*
 * Finds, parses and queries the XML that describes a sound bank. The path from
 * LocateDescriptionFile goes to ReadDescriptionDocument, and the resulting root serves the text
 * and picture readers. Both cut the volume name off their path with KeyOfPath and descend with
 * FindPathNode. The element pointers passed around belong to the document, so the root must
 * outlive them. Missing data gives null, empty text or an unchanged list.
 */
#include "Tessorin/UI/SoundBankDescription.h"

#include "Vyr/FileSystem/JuceInputStream.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/FileSystem/XmlDocument.h"

namespace tzr
{
namespace
{
const char* const kDescriptionFileName = "description.xml";
const char* const kResourceDescriptions = "$Resource/resource/images/soundbank";
const char* const kPathNodeTag = "PATH_NODE";
const char* const kDescriptionTag = "DESCRIPTION";
const char* const kImageTag = "IMAGE";

bool HasTag(const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase(tag);
}

const juce::XmlElement* FirstChildTagged(const juce::XmlElement& parent, const juce::String& tag)
{
    for (const juce::XmlElement* child : parent.getChildIterator())
        if (HasTag(*child, tag))
            return child;
    return nullptr;
}

/** The path below the volume's root, or nothing for the bank itself. */
bool KeyOfPath(const juce::String& path, juce::String& key)
{
    // "$Bank.vyf/Presets/Lead.vyrp" gives "Presets/Lead.vyrp". Without a slash the key stays as
    // the caller left it.
    const int slash = path.indexOfChar('/');
    if (slash < 0)
        return false;
    key = path.substring(slash + 1);
    return true;
}

/** A picture path from the description may not climb out of where it points. */
bool ClimbsOut(const juce::String& path)
{
    // Splits at both kinds of slash and compares whole components: "a/../b.png" is refused,
    // "a..b.png" is not.
    juce::StringArray parts;
    parts.addTokens(path, "/\\", "");
    return parts.contains("..");
}
} // namespace

bool IsSoundBankContainer(const vyr::Volume& volume)
{
    return volume.IsVersionOneContainer() || dynamic_cast<const vyr::VyrFS2Volume*>(&volume) != nullptr;
}

vyr::Path LocateDescriptionFile(const vyr::Volume& volume)
{
    const vyr::Path root = volume.GetRootPath();
    vyr::Path candidate = root.GetChild(vyr::Path(kDescriptionFileName));
    // The resource copy wins only if it exists. With neither file present the bank's own path is
    // returned, so the result need not exist.
    if (volume.IsVersionOneContainer() || !candidate.GetAttributes().exists)
    {
        const vyr::Path bankName(volume.GetName());
        const vyr::Path resource(vyr::String(kResourceDescriptions) + "/" + bankName.GetFileNameWithoutExtension() +
                                 ".xml");
        if (resource.GetAttributes().exists)
            candidate = resource;
    }
    return candidate;
}

std::unique_ptr<juce::XmlElement> ReadDescriptionDocument(const vyr::Path& descriptionFile)
{
    std::unique_ptr<vyr::InputStream> stream = descriptionFile.CreateInputStream();
    if (stream == nullptr)
        return nullptr;
    vyr::JuceInputStream input(stream.release(), true);
    return vyr::ParseWellFormedXml(input.readEntireStreamAsString());
}

const juce::XmlElement* FindPathNode(const juce::XmlElement* root, const juce::String& key, const juce::String& tag)
{
    if (root == nullptr)
        return nullptr;
    // node is how far the walk has come, result the deepest node so far with the tag. If
    // "Presets/Lead.vyrp" has no such child at Lead, Presets answers. The root is returned even
    // without the tag, so callers must check for it.
    const juce::XmlElement* node = root;
    const juce::XmlElement* result = root;
    juce::StringArray components;
    components.addTokens(key, "/", "");
    for (const juce::String& component : components)
    {
        const juce::XmlElement* next = nullptr;
        // Names match with case. A missing "Name" reads as an empty string, so hasAttribute keeps
        // a nameless node from matching the empty component in "a//b".
        for (const juce::XmlElement* child : node->getChildIterator())
            if (HasTag(*child, kPathNodeTag) && child->getStringAttribute("Name") == component &&
                child->hasAttribute("Name"))
            {
                next = child;
                break;
            }
        if (next == nullptr)
            break;
        node = next;
        if (FirstChildTagged(*node, tag) != nullptr)
            result = node;
    }
    return result;
}

juce::String ReadDescriptionText(const juce::XmlElement* root, const juce::String& path)
{
    juce::String key;
    if (!KeyOfPath(path, key))
        key = "Presets";
    const juce::XmlElement* node = FindPathNode(root, key, kDescriptionTag);
    if (node == nullptr)
        return {};
    const juce::XmlElement* description = FirstChildTagged(*node, kDescriptionTag);
    if (description == nullptr)
        return {};
    juce::String text;
    for (const juce::XmlElement* child : description->getChildIterator())
    {
        // Takes text directly below the element; text inside other nested elements is dropped.
        if (child->isTextElement())
            text << child->getText();
        else if (child->getTagName() == "br")
            text << "\n";
    }
    // Case-insensitive replacement of the written-out tag.
    juce::String result;
    int from = 0;
    // Handles a tag that arrived as escaped text. For "a<BR/>b" the match is at 1, "a" and a line
    // break are appended, and from becomes 1 + 5 = 6, where "b" starts.
    for (int at = text.indexOfIgnoreCase("<br/>"); at >= 0; at = text.indexOfIgnoreCase(from, "<br/>"))
    {
        result << text.substring(from, at) << "\n";
        from = at + 5;
    }
    result << text.substring(from);
    return result;
}

void ReadDescriptionImages(const juce::XmlElement* root, const juce::String& path, const vyr::Volume& volume,
                           std::vector<SoundImageEntry>& list)
{
    juce::String key;
    // The result is ignored on purpose of the empty key: for the bank itself the walk takes no
    // step and the root's own pictures are used, with no "Presets" default as for the text.
    KeyOfPath(path, key);
    const juce::XmlElement* node = FindPathNode(root, key, kImageTag);
    if (node == nullptr)
        return;
    for (const juce::XmlElement* image : node->getChildIterator())
    {
        if (!HasTag(*image, kImageTag))
            continue;
        const juce::String text = image->getAllSubText().trim();
        // An empty element names no picture; a path out of its folder is refused.
        if (text.isEmpty() || ClimbsOut(text))
            continue;
        // A leading '$' marks a complete path with its own volume; other paths are taken from the
        // bank's root.
        const vyr::Path picture = text.startsWithChar('$')
                                      ? vyr::Path(text.toRawUTF8())
                                      : volume.GetRootPath().GetChild(vyr::Path(text.toRawUTF8()));
        list.push_back({picture, ParseDescriptionColour(image->getStringAttribute("bgcolor"))});
    }
}

juce::String RemoveExtraLineBreaks(juce::String text)
{
    // One pass: a run of line breaks keeps at most two.
    juce::String result;
    result.preallocateBytes(text.getNumBytesAsUTF8());
    int breaks = 0;
    for (auto character = text.getCharPointer(); !character.isEmpty(); ++character)
    {
        const juce::juce_wchar c = *character;
        // Four breaks in a row count 1, 2, 3, 4 and the last two are dropped. Another character,
        // even a space or '\r', restarts the count.
        breaks = c == '\n' ? breaks + 1 : 0;
        if (breaks <= 2)
            result += juce::String::charToString(c);
    }
    return result;
}

juce::Colour ParseDescriptionColour(const juce::String& text)
{
    if (text.isEmpty())
        return juce::Colour(0x00ffffffu);
    juce::Colour colour = juce::Colour::fromString(text);
    // fromString reads hex digits and skips '#', so "ff8000" and "#ff8000" would have alpha 0
    // without this step. "80ff8000" keeps its alpha of 0x80.
    if (text.length() <= 7)
        colour = colour.withAlpha(static_cast<juce::uint8>(0xff));
    return colour;
}
} // namespace tzr
