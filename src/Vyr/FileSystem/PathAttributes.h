#pragma once

namespace vyr
{
/** What a volume knows of one path. For a missing path only isWritable may be set: it then tells whether
    the entry could be created. */
struct PathAttributes
{
    bool exists = false;
    bool isDirectory = false;
    bool isFile = false;
    bool isWritable = false;
};
} // namespace vyr
