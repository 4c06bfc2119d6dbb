#include "Vyr/Script/Async/ElementFileSearch.h"

#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Script/Async/AsyncScriptCommand.h"
#include "Vyr/Script/ScriptProcessor.h"

#include <memory>
#include <vector>

namespace vyr::script_commands
{
namespace
{
/** `name` in the folder of `path`; the name alone when the path has no folder. */
Path InFolderOf(const Path& path, const String& name)
{
    const Path folder = path.GetParent();
    return folder.IsEmpty() ? Path(name) : folder.GetChild(Path(name));
}

/** The bank a script belongs to: that of its program, else of the program it was first saved in. */
std::shared_ptr<Volume> BankOf(const ScriptProcessor& processor)
{
    if (const Program* program = processor.FindProgram())
        return program->GetProgramPath().GetVolume();
    const String original("OriginalProgramPath");
    if (processor.HasProperty(original))
        return Path(processor.GetProperty(original).GetString(String())).GetVolume();
    return nullptr;
}

Path InBankSamples(const ScriptProcessor& processor, const Path& path)
{
    const std::shared_ptr<Volume> bank = BankOf(processor);
    if (bank == nullptr)
        return Path();
    const String folder = bank->GetManifestValue(String("Sounds"), String("Samples"), String());
    if (folder.IsEmpty())
        return Path();
    const Path candidate = bank->GetRootPath().GetChild(Path(folder)).GetChild(path);
    return candidate.Exists() ? candidate : Path();
}
} // namespace

std::optional<Path> FindElementFile(const ScriptProcessor& processor, const CommandText& text, ElementFile kind)
{
    // A command's worker searches, reading the processor's program and engine on the way: they stay held
    // meanwhile, as another thread may take them out and end them.
    const ElementList ancestors = processor.HoldAncestors();
    Path path(text.CStr());
    const String name = path.GetFileName();
    const bool split = name.StartsWith(String("*"));
    if (split)
    {
        std::vector<String> parts;
        name.Split('*', parts);
        const String* first = nullptr;
        for (const String& part : parts)
            if (!part.IsEmpty())
            {
                first = &part;
                break;
            }
        // A name of stars alone names no file: an empty path here would drop the sample and succeed.
        if (first == nullptr)
            return std::nullopt;
        path = InFolderOf(path, *first);
    }
    if (const Path resolved = processor.ResolveScriptPath(path); !resolved.IsEmpty())
        path = resolved;
    // The script's own folders are already part of ResolveScriptPath; the bank's samples folder is not.
    if (!path.Exists() && !path.IsEmpty())
        if (const Path inBank = InBankSamples(processor, path); !inBank.IsEmpty())
            path = inBank;
    const bool found = path.IsEmpty() ? kind == ElementFile::Sample : path.Exists() && !path.IsDirectory();
    if (!found)
        return std::nullopt;
    return split ? InFolderOf(path, name) : path;
}
} // namespace vyr::script_commands
