#pragma once

#include "Vyr/FileSystem/Path.h"

#include <cstddef>
#include <vector>

namespace vyr
{
class Element;
class ElementIOContext;
class ElementLoadContext;
} // namespace vyr

namespace tinyxml2
{
class XMLElement;
}

namespace vyr
{

// Program, multi and preset documents: one element subtree under the root "VYR4" ("HalvaneProgram" for the
// older sampler's format), followed by one "NeededFS" entry per sound-bank volume the saved elements draw
// from. Reading mounts each needed volume first, looking for it in the sound-bank search folders
// ("SoundBanksFolders") when it is not where the document says; a volume that cannot be found or mounted
// is reported and the load goes on. Mounted volumes stay mounted.
//
// The reader loads into an element the caller made of the document's type; it never makes the top element
// itself. A document that cannot be read, holds no element or holds another type is refused with a
// "Loading" error on the element, before anything is mounted or changed.
//
// Threads: the message thread or a program-loading thread; the caller holds the element's lock when the
// element sits in a live tree.

/** Mounts the volumes the root's "NeededFS" entries name, each looked for in the search folders when it is
    not where the entry says (in their sub-folders too when searchSubfolders, whatever each folder's own
    setting). Failures go to reportTo; a null reportTo ignores them. legacyPaths reads "$/native" sources
    as plain native paths. */
void MountNeededVolumes(const tinyxml2::XMLElement& root, bool legacyPaths, bool searchSubfolders,
                        Element* reportTo);

/** Writes the element's document into out, replacing its content: the printed text, indented, without a
    declaration and without a terminating zero byte. Fills the context's needed volumes. */
void SaveElementDocument(Element& element, std::vector<char>& out, ElementIOContext& context);

/** Writes the element's document to the file. On a native disk the file is written aside and moved over
    the old one, so a failed save leaves the previous file. False when the file cannot be written. */
bool SaveElementToFile(Element& element, const Path& path, ElementIOContext& context);

/** Loads a document into the element (LoadState, then PostLoad); true when the element loaded. */
bool LoadElementDocument(Element& element, const char* bytes, std::size_t size,
                         const ElementLoadContext& context);
bool LoadElementDocument(Element& element, const std::vector<char>& bytes, const ElementLoadContext& context);

/** Reads the file and loads it, with the context's base folder set to the file's folder. False when the
    file cannot be read or is empty (reported), or when the document is refused. */
bool LoadElementFromFile(Element& element, const Path& path, const ElementLoadContext& context);
} // namespace vyr
