/*
 * Turns a file of a volume into a program by trying readers in turn: the converters, a zipped
 * document, then a plain document. A later stage replaces or drops what an earlier one made, and
 * the plain read runs only when nothing is left in hand. The reason for a failure is gathered
 * along the way and reaches the listener only if every stage comes out empty. A program that was
 * read then gets its path, name and description, and its modified mark is cleared last.
 */
#include "Vyr/Import/VolumeElementLoader.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/Engine/Elements/ElementDocument.h"
#include "Vyr/Engine/Elements/ElementFactory.h"
#include "Vyr/Engine/Elements/ElementLoadContext.h"
#include "Vyr/Engine/Elements/ElementLoadListener.h"
#include "Vyr/Engine/Elements/ElementProperty.h"
#include "Vyr/Engine/Parts/Program.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/Import/BankDescription.h"
#include "Vyr/Import/ProgramConverters.h"
#include "Vyr/Import/ZippedProgramDocument.h"

#include <vector>

namespace vyr
{
namespace
{
const char* const kProgramType = "Program";
const char* const kDescriptionProperty = "description";
const char* const kCouldNotLoad = "Couldn't load the file '%1'";
/** The program files whose extension a program's name leaves out; any other file keeps it, letter case
    included (Piano.VYRP stays Piano.VYRP). */
const char* const kProgramExtensions[] = {".tzrp", ".hvp", ".Hvp", ".vyrp"};

ElementLoadContext MakeLoadContext(const Path& fullPath, bool streaming, ElementLoadListener* listener)
{
    ElementLoadContext context;
    context.baseFolder = fullPath.GetParent();
    // The part's choice rules the program, its layers and its sample players, whatever the file says.
    context.SetStreamingOverride(streaming);
    context.loadConnections = true;
    context.upgradeInterpolation = false;
    context.loadListener = listener;
    return context;
}

/** The folder a legacy multi's samples are looked for in. */
Path LegacySamplesFolder(Volume& volume, const Path& fullPath)
{
    // Outside a container the folder is two levels up: for /lib/Multis/a.mul it is /lib.
    if (volume.GetKind() != Volume::KindContainer)
        return fullPath.GetParent().GetParent();
    // A container may name the folder in its manifest; without that value the multi's own folder
    // serves. A value of Audio in a volume named Strings gives the child Audio of $Strings.
    const String samples = volume.GetManifestValue(String("Sounds"), String("Samples"), String());
    if (samples.IsEmpty())
        return fullPath.GetParent();
    return Path(String("$") + volume.GetName()).GetChild(Path(samples));
}

/** The converters in order; null when every one refused. */
std::shared_ptr<Element> Convert(Volume& volume, const Path& fullPath, bool streaming, ElementLoadListener* listener)
{
    // One copy serves the whole load, so the slots tested for being filled are the same ones that
    // are called.
    const ProgramConverters converters = GetProgramConverters();
    if (converters.loadHalvaneProgram)
        if (std::shared_ptr<Element> program = converters.loadHalvaneProgram(fullPath, streaming, listener))
            return program;
    // Presets begin with the same four bytes, so a file that passes this test but yields no multi
    // must still fall through to the preset converter.
    if (converters.isLegacyMultiFile && converters.loadLegacyMultiFile && converters.isLegacyMultiFile(fullPath))
        if (std::shared_ptr<Element> program =
                converters.loadLegacyMultiFile(fullPath, streaming, LegacySamplesFolder(volume, fullPath), listener))
            return program;
    if (converters.loadLegacyPreset)
        if (std::shared_ptr<Element> program = converters.loadLegacyPreset(fullPath, streaming, listener))
            return program;
    if (converters.buildProgramForSample)
        return converters.buildProgramForSample(fullPath);
    return nullptr;
}

void TellFailure(ElementLoadListener* listener, const Path& fullPath, const String& why)
{
    if (listener == nullptr)
        return;
    // With a reason the text reads: Couldn't load the file '/a/b.vyrp': followed by the reason;
    // without one it ends at the quote.
    String reason = String(kCouldNotLoad).Arg(fullPath.ToString());
    if (!why.IsEmpty())
        reason = reason + String(": ") + why;
    listener->ElementLoadFailed(fullPath, reason);
}

String DisplayNameFor(const Path& fullPath)
{
    const String extension = fullPath.GetExtension();
    // Kick.vyrp becomes Kick, while a sample such as Kick.wav keeps its full name.
    for (const char* programExtension : kProgramExtensions)
        if (extension == programExtension)
            return fullPath.GetFileNameWithoutExtension();
    return fullPath.GetFileName();
}
} // namespace

std::shared_ptr<Element> LoadVolumeElement(Volume& volume, const Path& localPath, bool streaming,
                                           ElementLoadListener* listener)
{
    const Path fullPath = volume.GetRootPath().GetChild(localPath);
    std::shared_ptr<Element> result = Convert(volume, fullPath, streaming, listener);
    const ElementLoadContext context = MakeLoadContext(fullPath, streaming, listener);

    String why;
    std::vector<char> entry;
    // A file that is no archive keeps the converter's program; a refused archive loses it. Either
    // way the plain read below is still tried when no program remains.
    switch (ReadFirstZipEntry(fullPath, entry, why))
    {
    case ZippedDocumentResult::NotAnArchive:
        break;
    case ZippedDocumentResult::Read: {
        // A zipped document wins over whatever a converter made of the archive.
        result = ElementFactory::Instance().Create(String(kProgramType));
        if (result != nullptr && !LoadElementDocument(*result, entry, context))
        {
            // A document that failed may have filled part of the element, so it is dropped and the
            // plain read starts on a fresh one.
            result.reset();
            why = "the archive's first entry is not a program document";
        }
        break;
    }
    case ZippedDocumentResult::Refused:
        result.reset();
        break;
    }
    // The memory of a large entry goes before the plain read allocates its own.
    std::vector<char>().swap(entry);

    if (result == nullptr)
    {
        // Moved into the result only after a successful read, so a half-read program is never
        // returned.
        std::shared_ptr<Element> program = ElementFactory::Instance().Create(String(kProgramType));
        if (program != nullptr && LoadElementFromFile(*program, fullPath, context))
            result = std::move(program);
        else if (why.IsEmpty())
            why = "it is not a program file the instrument reads";
    }
    if (result == nullptr)
    {
        TellFailure(listener, fullPath, why);
        return nullptr;
    }

    // Every element this loader returns is a program (the factory's "Program", or a converter's).
    if (auto* program = dynamic_cast<Program*>(result.get()))
    {
        // Set after loading, so the file's present path and name replace those a document or
        // converter put there.
        program->SetProgramPath(fullPath.ToString());
        program->SetDisplayName(DisplayNameFor(fullPath));
    }
    // A description the program already carries wins; the bank's only fills the gap.
    if (!result->HasProperty(String(kDescriptionProperty)))
        if (std::optional<String> description = ReadBankDescription(volume, fullPath))
            result->SetProperty(String(kDescriptionProperty), ElementProperty(*description, true));
    // Stays after the setters above, so that a mark they leave is cleared too.
    result->ClearModified();
    return result;
}

void InstallVolumeElementLoader()
{
    // The loaders are installed as a set, so the current set is fetched and just this slot
    // changed.
    Volume::DefaultLoaders loaders = Volume::GetDefaultLoaders();
    loaders.loadElement = &LoadVolumeElement;
    Volume::SetDefaultLoaders(std::move(loaders));
}
} // namespace vyr
