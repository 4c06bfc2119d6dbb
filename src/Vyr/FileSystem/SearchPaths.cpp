/*
 * Turns the list of sound-bank folders into the text of one preference and back. Both ReadEntries
 * overloads end in ParseEntries, which tries the XML form first and falls back to splitting at
 * ';'. Both WriteEntries overloads end in PrintEntries, which produces only the XML form, so a
 * list read in the older form becomes XML once it is written back. No state is kept between calls;
 * the store holds the whole list, and a write replaces it.
 */
#include "Vyr/FileSystem/SearchPaths.h"

#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/Utils/XmlAttributes.h"

#include <tinyxml2.h>

#include <string_view>

namespace vyr
{
namespace
{
const char* const kRootTag = "SearchPaths";
const char* const kFolderTag = "folder";
const char* const kPathAttribute = "path";
const char* const kRecursiveAttribute = "recursive";
const char* const kIndexedAttribute = "indexed";
const char* const kNeedsToBeIndexedAttribute = "needsToBeIndexed";
const char* const kAutomountAttribute = "automount";

/** tinyxml2's printer with carriage returns written as character references: a parser turns a raw one into
    a line feed, so a folder whose path holds one would read back as another folder. */
class LineEndKeepingPrinter : public tinyxml2::XMLPrinter
{
  public:
    // No file and not compact: the text gathers in memory, indented, where PrintEntries picks it
    // up with CStr.
    LineEndKeepingPrinter() : tinyxml2::XMLPrinter(nullptr, false) {}

  protected:
    using tinyxml2::XMLPrinter::Write;
    void Write(const char* data, std::size_t size) override
    {
        const std::string_view text(data, size);
        std::size_t start = 0;
        // Each pass writes the run before a carriage return, then the reference: "a\rb" goes out
        // as "a", "&#13;", "b". The base class is named explicitly, as a plain Write would come
        // back into this override.
        for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', start))
        {
            tinyxml2::XMLPrinter::Write(data + start, at - start);
            tinyxml2::XMLPrinter::Write("&#13;", 5);
            start = at + 1;
        }
        tinyxml2::XMLPrinter::Write(data + start, size - start);
    }
    void Putc(char c) override
    {
        if (c == '\r')
            Write("&#13;", 5);
        else
            tinyxml2::XMLPrinter::Putc(c);
    }
};

bool ParseDocument(const String& text, std::vector<SearchPaths::Entry>& entries)
{
    // Entity processing must stay on, or the "&#13;" written by the printer would not turn back
    // into a carriage return.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(text.CStr(), text.Length()) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr || std::string_view(root->Name()) != kRootTag)
        return false;

    const SearchPaths::Entry defaults;
    for (const tinyxml2::XMLElement* folder = root->FirstChildElement(kFolderTag); folder != nullptr;
         folder = folder->NextSiblingElement(kFolderTag))
    {
        const char* path = folder->Attribute(kPathAttribute);
        if (path == nullptr || path[0] == '\0')
            continue;
        // Automount is passed before needsToBeIndexed, as the constructor wants; the flags are all
        // bool, so swapped arguments would still compile.
        entries.emplace_back(Path(path), XmlGetBool(folder, kRecursiveAttribute, defaults.recursive),
                             XmlGetBool(folder, kIndexedAttribute, defaults.indexed),
                             XmlGetBool(folder, kAutomountAttribute, defaults.automount),
                             XmlGetBool(folder, kNeedsToBeIndexedAttribute, defaults.needsToBeIndexed));
    }
    // Reached with no folders as well: a root without children is a valid empty list, not the
    // older form.
    return true;
}
} // namespace

std::vector<SearchPaths::Entry> SearchPaths::ReadEntries(const String& key)
{
    return ReadEntries(ConfigFileHolder::Instance().Get(), key);
}

std::vector<SearchPaths::Entry> SearchPaths::ReadEntries(const ConfigFile* store, const String& key)
{
    if (store == nullptr)
        return {};
    return ParseEntries(store->GetString(key, String::Empty));
}

void SearchPaths::WriteEntries(const String& key, const std::vector<Entry>& entries)
{
    if (ConfigFile* store = ConfigFileHolder::Instance().Get())
        WriteEntries(*store, key, entries);
}

void SearchPaths::WriteEntries(ConfigFile& store, const String& key, const std::vector<Entry>& entries)
{
    store.SetString(key, PrintEntries(entries));
}

std::vector<SearchPaths::Entry> SearchPaths::ParseEntries(const String& text)
{
    std::vector<Entry> entries;
    if (ParseDocument(text, entries))
        return entries;

    entries.clear();
    // "/a;;/b" gives two entries, "/a" and "/b", as the blank piece is passed over. The flags are
    // spelt out here and have to match Entry's defaults.
    for (const String& piece : text.Split(';'))
        if (piece.IsNotEmpty())
            entries.emplace_back(Path(piece), false, true, true, true);
    return entries;
}

String SearchPaths::PrintEntries(const std::vector<Entry>& entries)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement(kRootTag);
    document.InsertEndChild(root);
    for (const Entry& entry : entries)
    {
        tinyxml2::XMLElement* folder = document.NewElement(kFolderTag);
        folder->SetAttribute(kPathAttribute, entry.path.ToString().CStr());
        // The flags go out as int because the bool overload would print "false", which reads back
        // as the default: a switched-off automount would return switched on.
        folder->SetAttribute(kRecursiveAttribute, entry.recursive ? 1 : 0);
        folder->SetAttribute(kIndexedAttribute, entry.indexed ? 1 : 0);
        folder->SetAttribute(kNeedsToBeIndexedAttribute, entry.needsToBeIndexed ? 1 : 0);
        folder->SetAttribute(kAutomountAttribute, entry.automount ? 1 : 0);
        root->InsertEndChild(folder);
    }
    LineEndKeepingPrinter printer;
    document.Print(&printer);
    return String(printer.CStr());
}
} // namespace vyr
