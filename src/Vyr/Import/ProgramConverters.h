#pragma once

#include "Vyr/FileSystem/Path.h"

#include <functional>
#include <memory>

namespace vyr
{
class Element;
class ElementLoadListener;

// The converters a file is offered to before it is read as a program document, in the order the loader
// tries them: the older sampler's program files, legacy multis (files beginning with "mult"), legacy presets
// (which begin with "mult" too) and bare samples. Each one looks at the file's content and either builds a
// program from it or refuses it (null), leaving nothing behind.
//
// Threads: the loading thread (the message thread or a program-loading thread); no engine lock is taken.

/** A program from an older sampler's program file; null for any other file. */
std::shared_ptr<Element> LoadHalvaneProgram(const Path& file, bool streaming, ElementLoadListener* listener);
/** Whether the file's first four bytes are "mult". */
bool IsLegacyMultiFile(const Path& file);
/** A program from a legacy multi whose samples are looked for under samplesFolder; null when refused. */
std::shared_ptr<Element> LoadLegacyMultiFile(const Path& file, bool streaming, const Path& samplesFolder,
                                             ElementLoadListener* listener);
/** A program from a legacy preset; null for any other file. */
std::shared_ptr<Element> LoadLegacyPreset(const Path& file, bool streaming, ElementLoadListener* listener);
/** A program that plays the file when it is a readable sample; null otherwise. */
std::shared_ptr<Element> BuildProgramForSample(const Path& file);

/** The converters the loader calls, the functions above by default. A later reader (or a test) replaces
    one slot without touching the loader. */
struct ProgramConverters
{
    std::function<std::shared_ptr<Element>(const Path&, bool, ElementLoadListener*)> loadHalvaneProgram;
    std::function<bool(const Path&)> isLegacyMultiFile;
    std::function<std::shared_ptr<Element>(const Path&, bool, const Path&, ElementLoadListener*)>
        loadLegacyMultiFile;
    std::function<std::shared_ptr<Element>(const Path&, bool, ElementLoadListener*)> loadLegacyPreset;
    std::function<std::shared_ptr<Element>(const Path&)> buildProgramForSample;

    /** Every slot filled with the functions above. */
    static ProgramConverters Defaults();
};

/** The installed converters. Threads: any; a copy is taken per load. */
ProgramConverters GetProgramConverters();
/** Replaces the converters; an empty slot refuses every file. Start-up only (and tests), before loaders run. */
void SetProgramConverters(ProgramConverters converters);
} // namespace vyr
