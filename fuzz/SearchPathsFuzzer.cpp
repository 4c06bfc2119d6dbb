// The sound-bank search folders as the preferences hold them (the XML list or the older ";" form): what
// reads prints, and the printed list reads back to the same entries and prints the same text.
#include "support/FuzzTarget.h"

#include "Vyr/FileSystem/SearchPaths.h"

namespace SearchPathsFuzzing
{
using Entry = vyr::SearchPaths::Entry;

std::string Describe(const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& entry : entries)
        text.append(entry.path.ToString().View())
            .append({'|', char('0' + entry.recursive), char('0' + entry.indexed), char('0' + entry.automount),
                     char('0' + entry.needsToBeIndexed), '\n'});
    return text;
}

void Run(const std::uint8_t* data, std::size_t size)
{
    // The preferences store keeps a text up to its first NUL byte.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vyr::String stored(bytes.substr(0, bytes.find('\0')));
    const std::vector<Entry> entries = vyr::SearchPaths::ParseEntries(stored);
    const vyr::String printed = vyr::SearchPaths::PrintEntries(entries);
    const std::vector<Entry> again = vyr::SearchPaths::ParseEntries(printed);
    vyr::fuzz::ExpectSame("printed search folders read back as other entries", Describe(entries),
                          Describe(again));
    vyr::fuzz::ExpectSame("search folders print differently the second time", printed.View(),
                          vyr::SearchPaths::PrintEntries(again).View());
}

std::vector<std::string> Seeds()
{
    const auto print = [](std::vector<Entry> entries)
    { return vyr::SearchPaths::PrintEntries(entries).ToStdString(); };
    return {
        print({Entry(vyr::Path("/home/me/Sound Banks"), true, true, true, false),
               Entry(vyr::Path("/media/usb/Banks & \"Kits\""), false, false, true, true)}),
        print({Entry(vyr::Path("/srv/Banks <old>"), false, true, false, true)}),
        print({}),
        "/home/me/Banks;/opt/Banks;;",
    };
}
} // namespace SearchPathsFuzzing

VYR_FUZZ_TARGET(SearchPaths, SearchPathsFuzzing::Run, SearchPathsFuzzing::Seeds)
