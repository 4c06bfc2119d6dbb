#include "Vyr/Database/DatabaseV2.h"

#include "Vyr/Database/TagsFile.h"

#include <iostream>

namespace vyr
{
namespace
{
const char* const kStandardTagsFile = "$Resource/resource/LibraryBrowser/standard_tags.json";

void AppendTexts(const juce::var& list, std::vector<std::string>& out)
{
    if (const juce::Array<juce::var>* elements = list.getArray())
    {
        for (const juce::var& element : *elements)
        {
            std::string text;
            if (database::JsonElementText(element, text))
                out.push_back(text);
        }
    }
}
} // namespace

std::vector<std::string> DatabaseV2::StandardTags::GetSubInstruments(const std::string& name) const
{
    const auto found = subInstruments.find(name);
    return found == subInstruments.end() ? std::vector<std::string>() : found->second;
}

const DatabaseV2::StandardTags& DatabaseV2::GetStandardTags()
{
    // Read once per process, thread-safely, on first use.
    static const StandardTags tags = []
    {
        StandardTags record;
        ImportStandardTags(record);
        return record;
    }();
    return tags;
}

void DatabaseV2::ImportStandardTags(StandardTags& record)
{
    ImportStandardTags(record, Path(kStandardTagsFile));
}

void DatabaseV2::ImportStandardTags(StandardTags& record, const Path& file)
{
    record = StandardTags();
    juce::var value;
    std::string error;
    if (!database::ReadJsonDocument(file, value, error))
    {
        std::cerr << "Standard tags: " << error << std::endl;
        return;
    }
    AppendTexts(value.getProperty("timbre", juce::var()), record.timbres);
    if (juce::DynamicObject* instruments = value.getProperty("instrument", juce::var()).getDynamicObject())
    {
        for (const juce::NamedValueSet::NamedValue& property : instruments->getProperties())
        {
            const std::string name = property.name.toString().toStdString();
            record.instruments.push_back(name);
            AppendTexts(property.value, record.subInstruments[name]);
        }
    }
}

std::vector<DatabaseV2::Tag> DatabaseV2::GetRootTags(const std::string& tagTypeName)
{
    const std::optional<TagType> type = FindTagType(tagTypeName);
    return type ? GetRootTags(type->id) : std::vector<Tag>();
}

std::vector<DatabaseV2::Tag> DatabaseV2::GetSubTags(const std::vector<Tag>& tags)
{
    std::vector<Tag> children;
    for (const Tag& tag : tags)
    {
        const std::vector<Tag> some = GetChildTags(tag);
        children.insert(children.end(), some.begin(), some.end());
    }
    return children;
}
} // namespace vyr
