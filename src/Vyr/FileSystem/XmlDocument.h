#pragma once

#include <cstdint>

#include <memory>

namespace juce
{
class InputStream;
class OutputStream;
class String;
class XmlElement;
} // namespace juce

namespace tinyxml2
{
class XMLDocument;
}

namespace vyr
{
class Path;

/** Largest XML document read into memory. Program and preset documents stay far below it; the cap keeps a
    corrupt length or an endless stream from exhausting memory. */
constexpr int64_t kMaxXmlDocumentBytes = int64_t{64} << 20;

// Reading and writing tinyxml2 documents on streams and on paths of the virtual file system. Every
// function reports failure by returning false and shows nothing; after a failed read the document holds
// whatever tinyxml2 left in it, and callers discard it. Threads: any thread but the audio thread.

/** Parses the whole stream into document, reading to its end when its length is unknown. False for a null
    or empty stream, one longer than kMaxXmlDocumentBytes, or text that is not well-formed XML. */
bool ParseXmlStream(tinyxml2::XMLDocument& document, juce::InputStream* stream);

/** Parses the file at path into document; false also when the file cannot be opened. */
bool ReadXmlDocument(tinyxml2::XMLDocument& document, const Path& path);

/** JUCE's element tree of text that others wrote (a bank's description, a picture): null unless the text
    is well-formed XML. JUCE's own parser can loop forever on some malformed text, so tinyxml2 parses it and
    the tree is built from that. */
std::unique_ptr<juce::XmlElement> ParseWellFormedXml(const juce::String& text);

/** Writes document as indented text, without a terminating zero byte; true when the stream accepted all
    of it. */
bool PrintXmlStream(const tinyxml2::XMLDocument& document, juce::OutputStream* stream);

/** Writes document as indented text to the file at path (a favourite place is resolved to its target).
    On a native disk the text is written to a hidden file beside the target and then moved over it, so a
    failed save leaves the previous file as it was; missing folders are created. Volumes that cannot
    rename (containers) are written in place. */
bool WriteXmlDocument(const tinyxml2::XMLDocument& document, const Path& path);
} // namespace vyr
