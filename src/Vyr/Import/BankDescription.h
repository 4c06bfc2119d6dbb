#pragma once

#include "Vyr/FileSystem/Path.h"
#include "Vyr/Utils/String.h"

#include <optional>

namespace vyr
{
class Volume;

/*  "description.xml" at the root of a version-1 sound-bank container describes its folders and files: the
    document element stands for the bank's root, "PATH_NODE" elements (attribute "Name", compared exactly)
    nest as the folders do, and any of them may carry a "DESCRIPTION" child whose text is the description,
    "br" elements and escaped "<br/>" standing for line breaks.

    Threads: the loading thread. */

/** The description for the path inside the bank ("Keys/Piano.vyrp"): that of the deepest node the path's
    names reach, the document element when the first name matches nothing; nothing when that node has no
    "DESCRIPTION" or the text is no XML. */
std::optional<String> FindBankDescription(const String& descriptionXml, const String& pathInBank);

/** The description a program loaded from the file takes from its bank: read from "description.xml" under the
    volume's root when the volume is a version-1 container and the file exists and opens. */
std::optional<String> ReadBankDescription(Volume& volume, const Path& fullPath);
} // namespace vyr
