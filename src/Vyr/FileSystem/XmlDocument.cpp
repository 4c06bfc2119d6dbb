#include "Vyr/FileSystem/XmlDocument.h"

#include "Vyr/FileSystem/JuceInputStream.h"
#include "Vyr/FileSystem/JuceOutputStream.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/NativeFileReplace.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <juce_core/juce_core.h>
#include <tinyxml2.h>

#include <algorithm>
#include <vector>

namespace vyr
{
namespace
{
/** Read size per step while the end of a stream is not known. */
constexpr int64_t kReadChunkBytes = 64 * 1024;

/** tinyxml2 passes on whatever bytes the text held; JUCE's own conversion trusts its UTF-8 and writes past
   its buffer on malformed bytes, so the text goes through the checked conversion. */
juce::String WellFormedXmlText(const char* text)
{
    return String(text != nullptr ? text : "").ToJuceString();
}

/** Copies an element's attributes and children (elements, and text that is not only white space, as JUCE's
    own parser keeps it) into JUCE's tree. Comments, declarations and unknown sections are left out. */
void CopyXmlElementContent(const tinyxml2::XMLElement& from, juce::XmlElement& to)
{
    for (const tinyxml2::XMLAttribute* attribute = from.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next())
        to.setAttribute(juce::Identifier(WellFormedXmlText(attribute->Name())),
                        WellFormedXmlText(attribute->Value()));
    for (const tinyxml2::XMLNode* child = from.FirstChild(); child != nullptr; child = child->NextSibling())
    {
        if (const tinyxml2::XMLElement* element = child->ToElement())
        {
            auto* copy = new juce::XmlElement(WellFormedXmlText(element->Name()));
            to.addChildElement(copy);
            CopyXmlElementContent(*element, *copy);
        }
        else if (const tinyxml2::XMLText* textNode = child->ToText())
        {
            const juce::String content = WellFormedXmlText(textNode->Value());
            if (textNode->CData() || content.containsNonWhitespaceChars())
                to.addChildElement(juce::XmlElement::createTextElement(content));
        }
    }
}
} // namespace

bool ParseXmlStream(tinyxml2::XMLDocument& document, juce::InputStream* stream)
{
    if (stream == nullptr)
        return false;
    const juce::int64 length = stream->getTotalLength();
    if (length == 0 || length > kMaxXmlDocumentBytes)
        return false;

    // Read in steps rather than trusting the length: a stream of unknown length (-1) is read to its end,
    // and one that gives more than it announced, or more than the cap, is caught on the way.
    const int64_t expected = length > 0 ? length : kMaxXmlDocumentBytes;
    std::vector<char> text;
    if (length > 0)
        text.reserve(static_cast<size_t>(length));
    while (static_cast<int64_t>(text.size()) < expected)
    {
        const size_t used = text.size();
        const int64_t want = std::min(kReadChunkBytes, expected - static_cast<int64_t>(used));
        text.resize(used + static_cast<size_t>(want));
        const int got = stream->read(text.data() + used, static_cast<int>(want));
        text.resize(used + static_cast<size_t>(std::max(got, 0)));
        if (got <= 0)
            break;
    }
    if (length < 0 && static_cast<int64_t>(text.size()) >= kMaxXmlDocumentBytes)
    {
        // At the cap: a longer stream is refused rather than parsed cut short.
        char probe = 0;
        if (stream->read(&probe, 1) > 0)
            return false;
    }
    if (text.empty())
        return false;
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

std::unique_ptr<juce::XmlElement> ParseWellFormedXml(const juce::String& text)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(text.toRawUTF8(), text.getNumBytesAsUTF8()) != tinyxml2::XML_SUCCESS)
        return nullptr;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr)
        return nullptr;
    auto copy = std::make_unique<juce::XmlElement>(WellFormedXmlText(root->Name()));
    CopyXmlElementContent(*root, *copy);
    return copy;
}

bool ReadXmlDocument(tinyxml2::XMLDocument& document, const Path& path)
{
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream == nullptr)
        return false;
    JuceInputStream adaptor(stream.release(), true);
    return ParseXmlStream(document, &adaptor);
}

bool PrintXmlStream(const tinyxml2::XMLDocument& document, juce::OutputStream* stream)
{
    if (stream == nullptr)
        return false;
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating zero byte, which does not belong in the file.
    const int size = printer.CStrSize() - 1;
    return size <= 0 || stream->write(printer.CStr(), static_cast<size_t>(size));
}

bool WriteXmlDocument(const tinyxml2::XMLDocument& document, const Path& path)
{
    const Path target = path.Resolve();
    const std::shared_ptr<Volume> volume = target.GetVolume();
    if (volume == nullptr || !volume->IsWritable())
        return false;
    if (volume->GetKind() == Volume::KindNative)
    {
        const juce::File file =
            NativeFS::FileFromText(volume->GetAbsolutePath(target.GetLocalPath()).ToString());
        return file != juce::File() && ReplaceNativeFile(file, true,
                                                         [&document](juce::OutputStream& out)
                                                         { return PrintXmlStream(document, &out); });
    }

    std::unique_ptr<OutputStream> stream = target.CreateOutputStream(false);
    if (stream == nullptr)
        return false;
    JuceOutputStream adaptor(stream.release());
    const bool written = PrintXmlStream(document, &adaptor);
    adaptor.flush();
    return written;
}
} // namespace vyr
