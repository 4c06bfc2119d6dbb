#include "Vyr/UI/Library/LibraryBrowserContext.h"

#include "Vyr/Database/DatabaseConstants.h"
#include "Vyr/Database/TagLibraryQuestion.h"
#include "Vyr/FileSystem/ConfigFile.h"
#include "Vyr/FileSystem/ConfigFileHolder.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/Volume.h"
#include "Vyr/UI/Library/VolumeIndexingThread.h"

#include <algorithm>
#include <iostream>
#include <system_error>

namespace vyr
{
namespace
{
/** How often a held-back search (or a start-up waiting for the indexing) is tried again. */
constexpr int kSearchRetryHz = 10;

template <typename T>
String JoinNames(const std::vector<T>& items)
{
    std::string text;
    for (const T& item : items)
    {
        if (!text.empty())
            text += ';';
        text += item.name;
    }
    return String(text);
}

bool IsIndexing()
{
    const VolumeIndexingThread* worker = VolumeIndexingThread::GetInstance();
    return worker != nullptr && (worker->IsBusy() || worker->isThreadRunning());
}
} // namespace

LibraryBrowserContext::LibraryBrowserContext(ConfigFile* store, const String& contextName)
    : config(store), name(contextName)
{
    if (config != nullptr)
        taglibrary::SetCheckEnabled(config->GetBool("CheckTagLibrary", true));
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    worker.volumesIndexed.Connect(this, &LibraryBrowserContext::OnVolumesIndexed);
    try
    {
        database = std::make_unique<DatabaseV2>();
    }
    catch (const std::exception& error)
    {
        std::cerr << "Library browser: the tag library cannot be opened: " << error.what() << std::endl;
    }
    RestoreSelection();
    CheckTagLibrary();
}

LibraryBrowserContext::~LibraryBrowserContext()
{
    destroyed = true;
    if (config != nullptr)
        config->SetBool("CheckTagLibrary", taglibrary::IsCheckEnabled());
    if (VolumeIndexingThread* worker = VolumeIndexingThread::GetInstance())
        worker->volumesIndexed.Disconnect(this, &LibraryBrowserContext::OnVolumesIndexed);
    if (searchThread.joinable())
    {
        searchThread.join();
        cancelPendingUpdate();
        searchResult = {};
    }
    stopTimer();
    SaveSelection();
}

String LibraryBrowserContext::Key(const char* suffix) const
{
    return name + "." + suffix;
}

void LibraryBrowserContext::CheckTagLibrary()
{
    VolumeIndexingThread& worker = VolumeIndexingThread::GetOrCreate();
    if (!worker.initialIndexingDone && !worker.IsBusy())
        worker.StartInitialIndexing(nullptr);
    if (IsIndexing())
    {
        // Never waits on the message thread: the timer finishes the start-up once the worker is done.
        startupPending = true;
        startTimerHz(kSearchRetryHz);
        return;
    }
    LoadChoices();
    if (!IsQueryEmpty() || GetDisplayResultsWhenSearchIsEmpty())
        startTimer(0);
}

void LibraryBrowserContext::LoadChoices()
{
    if (database != nullptr)
    {
        timbreTagType = database->AddTagType("mode");
        instrumentTagType = database->AddTagType("type");
        instrumentTagChoices = database->GetRootTags(instrumentTagType.id);
        timbreTagChoices = database->GetRootTags(timbreTagType.id);
        volumeChoices = database->GetVolumes();
    }
    libraryChanged.Emit();
}

bool LibraryBrowserContext::IsQueryEmpty() const
{
    return query.searchString.empty() && query.instrumentTags.empty() && query.instrumentSubTags.empty() &&
           query.timbreTags.empty() && query.volumes.empty() && !query.displayOnlyFavorites;
}

bool LibraryBrowserContext::GetDisplayResultsWhenSearchIsEmpty() const
{
    const ConfigFile* shared = ConfigFileHolder::Instance().Get();
    return shared == nullptr || shared->GetBool(Key("displayResultsWhenSearchIsEmpty"), true);
}

std::vector<DatabaseV2::Tag> LibraryBrowserContext::ReadTags(const String& key, const String& defaultValue)
{
    std::vector<DatabaseV2::Tag> tags;
    if (database == nullptr)
        return tags;
    for (const String& piece : config->GetString(key, defaultValue).Split(';'))
    {
        if (piece.IsEmpty())
            continue;
        if (std::optional<DatabaseV2::Tag> tag = database->FindTag(piece.CStr()))
            tags.push_back(*tag);
    }
    return tags;
}

void LibraryBrowserContext::LoadQuery()
{
    if (config == nullptr)
        return;
    query.searchString = config->GetString(Key("query.search_string"), "").CStr();
    query.kindTags = ReadTags(Key("query.kindTags"), "Instrument");
    if (query.kindTags.empty() && database != nullptr)
    {
        if (std::optional<DatabaseV2::Tag> instrument = database->FindTag("Instrument"))
            query.kindTags.push_back(*instrument);
    }
    query.instrumentTags = ReadTags(Key("query.instrumentTags"), "");
    query.instrumentSubTags = ReadTags(Key("query.instrumentSubTags"), "");
    query.timbreTags = ReadTags(Key("query.timbreTags"), "");
    query.volumes.clear();
    if (database != nullptr)
    {
        for (const String& piece : config->GetString(Key("query.volumes"), "").Split(';'))
        {
            if (piece.IsEmpty())
                continue;
            if (std::optional<DatabaseV2::Volume> volume = database->FindVolume(piece.CStr()))
                query.volumes.push_back(*volume);
        }
    }
    query.sortBy = config->GetInt(Key("query.sortBy"), 0);
    query.sortAsc = config->GetBool(Key("query.sortAsc"), true);
    query.displayOnlyFavorites = config->GetBool(Key("query.displayOnlyFavorites"), false);
}

void LibraryBrowserContext::SaveQuery()
{
    if (config == nullptr)
        return;
    config->SetString(Key("query.search_string"), String(query.searchString));
    config->SetString(Key("query.kindTags"), JoinNames(query.kindTags));
    config->SetString(Key("query.instrumentTags"), JoinNames(query.instrumentTags));
    config->SetString(Key("query.instrumentSubTags"), JoinNames(query.instrumentSubTags));
    config->SetString(Key("query.timbreTags"), JoinNames(query.timbreTags));
    config->SetString(Key("query.volumes"), JoinNames(query.volumes));
    config->SetInt(Key("query.sortBy"), query.sortBy);
    config->SetBool(Key("query.sortAsc"), query.sortAsc);
    config->SetBool(Key("query.displayOnlyFavorites"), query.displayOnlyFavorites);
}

void LibraryBrowserContext::RestoreSelection()
{
    LoadQuery();
    if (config == nullptr)
        return;
    pendingSelection = config->GetString(Key("results.selectedDocument"), "").CStr();
    selectionFallbackDone = false;
}

void LibraryBrowserContext::SaveSelection()
{
    SaveQuery();
    if (config == nullptr)
        return;
    std::string selected;
    if (selectedIndex && *selectedIndex >= 0 && *selectedIndex < static_cast<int>(results.size()))
        selected = results[static_cast<size_t>(*selectedIndex)].filepath;
    config->SetString(Key("results.selectedDocument"), String(selected));
}

void LibraryBrowserContext::SearchSoon()
{
    if (!isTimerRunning())
        timerCallback();
}

void LibraryBrowserContext::SetSearchString(const std::string& text, bool search)
{
    query.searchString = text;
    queryChanged.Emit();
    if (search)
        SearchSoon();
}

void LibraryBrowserContext::SetKindTags(const std::vector<DatabaseV2::Tag>& tags, bool search)
{
    query.kindTags = tags;
    queryChanged.Emit();
    if (search)
        SearchSoon();
}

void LibraryBrowserContext::SetInstrumentTags(const std::vector<DatabaseV2::Tag>& tags, bool search)
{
    query.instrumentTags = tags;
    UpdateSubTagChoices();
    queryChanged.Emit();
    if (search)
        SearchSoon();
}

void LibraryBrowserContext::SetInstrumentSubTags(const std::vector<DatabaseV2::Tag>& tags, bool search)
{
    query.instrumentSubTags = tags;
    queryChanged.Emit();
    if (search)
        SearchSoon();
}

void LibraryBrowserContext::SetTimbreTags(const std::vector<DatabaseV2::Tag>& tags, bool search)
{
    query.timbreTags = tags;
    queryChanged.Emit();
    if (search)
        SearchSoon();
}

void LibraryBrowserContext::SetVolumes(const std::vector<DatabaseV2::Volume>& volumes, bool search)
{
    query.volumes = volumes;
    queryChanged.Emit();
    if (search)
        SearchSoon();
}

void LibraryBrowserContext::SetDisplayOnlyFavorites(bool on)
{
    query.displayOnlyFavorites = on;
    queryChanged.Emit();
    SearchSoon();
}

void LibraryBrowserContext::SetTimbreMatchAny(bool any)
{
    query.timbreMatchAny = any;
    queryChanged.Emit();
    SearchSoon();
}

void LibraryBrowserContext::SetSort(int sortBy, bool ascending, bool search)
{
    const bool changed = sortBy != query.sortBy || ascending != query.sortAsc;
    query.sortBy = sortBy;
    query.sortAsc = ascending;
    queryChanged.Emit();
    if (search && changed)
        SearchSoon();
}

void LibraryBrowserContext::ClearFilters()
{
    SetInstrumentTags({}, false);
    SetInstrumentSubTags({}, false);
    SetTimbreTags({}, false);
    SetVolumes({}, false);
    filtersCleared.Emit();
    queryChanged.Emit();
    SearchSoon();
}

void LibraryBrowserContext::UpdateSubTagChoices()
{
    instrumentSubTagChoices.clear();
    if (database != nullptr && !query.instrumentTags.empty())
        instrumentSubTagChoices = database->GetSubTags(query.instrumentTags);
    auto notAChoice = [this](const DatabaseV2::Tag& tag)
    {
        return std::none_of(instrumentSubTagChoices.begin(), instrumentSubTagChoices.end(),
                            [&tag](const DatabaseV2::Tag& choice) { return choice.id == tag.id; });
    };
    query.instrumentSubTags.erase(
        std::remove_if(query.instrumentSubTags.begin(), query.instrumentSubTags.end(), notAChoice),
        query.instrumentSubTags.end());
}

void LibraryBrowserContext::SelectDocument(int row)
{
    pendingSelection.clear();
    selectedIndex = row;
    selectionChanged.Emit();
}

void LibraryBrowserContext::ActivateDocument(int row)
{
    if (row >= 0 && row < static_cast<int>(results.size()))
        documentActivated.Emit();
}

void LibraryBrowserContext::RevealDocument(const std::string& filepath)
{
    pendingSelection = filepath;
    selectionFallbackDone = false;
    SearchSoon();
}

void LibraryBrowserContext::timerCallback()
{
    const bool indexing = IsIndexing();
    if (startupPending)
    {
        if (indexing)
        {
            startTimerHz(kSearchRetryHz);
            return;
        }
        startupPending = false;
        stopTimer();
        LoadChoices();
        if (IsQueryEmpty() && !GetDisplayResultsWhenSearchIsEmpty())
            return;
    }
    if (!searchThread.joinable() && !indexing)
    {
        stopTimer();
        performSearch();
    }
    else
    {
        startTimerHz(kSearchRetryHz);
    }
}

void LibraryBrowserContext::performSearch()
{
    searchStarted.Emit();
    selectedIndex.reset();
    selectionChanged.Emit();
    std::packaged_task<SearchOutcome()> task(
        [this, copy = query, at = searchDatabasePath, typeId = instrumentTagType.id, modeId = timbreTagType.id]
        {
            SearchOutcome outcome;
            try
            {
                DatabaseV2 connection = at.IsEmpty() ? DatabaseV2(database::kWorkerBusyTimeoutMs)
                                                     : DatabaseV2(at, database::kWorkerBusyTimeoutMs);
                outcome.documents = Search(connection, copy, typeId, modeId, outcome.used);
            }
            catch (const std::exception& error)
            {
                std::cerr << "Library browser: search failed: " << error.what() << std::endl;
            }
            // The message thread joins this thread before it takes the value, so asking first is safe.
            triggerAsyncUpdate();
            return outcome;
        });
    std::future<SearchOutcome> future = task.get_future();
    try
    {
        searchThread = std::thread(std::move(task));
        searchResult = std::move(future);
    }
    catch (const std::system_error& error)
    {
        // The system refused a thread: the query stays, and the next tick tries again.
        std::cerr << "Library browser: no search thread: " << error.what() << std::endl;
        startTimerHz(kSearchRetryHz);
    }
}

std::vector<DatabaseV2::Document> LibraryBrowserContext::Search(DatabaseV2& connection,
                                                                const DatabaseV2::SearchQuery& query,
                                                                std::int64_t instrumentTypeId,
                                                                std::int64_t timbreTypeId, UsedFilters& used)
{
    auto ids = [](const auto& items)
    {
        std::set<std::int64_t> set;
        for (const auto& item : items)
            set.insert(item.id);
        return set;
    };
    DatabaseV2::SearchQuery reduced = query;
    reduced.instrumentTags.clear();
    reduced.instrumentSubTags.clear();
    used.instrumentTags = ids(connection.SearchTags(reduced, instrumentTypeId));
    reduced = query;
    reduced.instrumentSubTags.clear();
    used.instrumentSubTags = ids(connection.SearchTags(reduced, instrumentTypeId));
    reduced = query;
    reduced.timbreTags.clear();
    used.timbreTags = ids(connection.SearchTags(reduced, timbreTypeId));
    reduced = query;
    reduced.volumes.clear();
    used.volumes = ids(connection.SearchVolumes(reduced));
    return connection.SearchDocuments(query);
}

void LibraryBrowserContext::handleAsyncUpdate()
{
    if (!searchThread.joinable())
        return;
    searchThread.join();
    try
    {
        SearchOutcome outcome = searchResult.get();
        results = std::move(outcome.documents);
        usedFilters = std::move(outcome.used);
    }
    catch (const std::exception&)
    {
        results.clear();
        usedFilters = {};
    }
    searchResult = {};
    ApplyPendingSelection();
    resultsChanged.Emit();
}

void LibraryBrowserContext::ApplyPendingSelection()
{
    if (pendingSelection.empty())
        return;
    for (size_t i = 0; i < results.size(); ++i)
    {
        if (results[i].filepath == pendingSelection)
        {
            pendingSelection.clear();
            selectedIndex = static_cast<int>(i);
            return;
        }
    }
    if (selectionFallbackDone)
        return;
    selectionFallbackDone = true;
    query.searchString.clear();
    query.instrumentTags.clear();
    query.instrumentSubTags.clear();
    query.timbreTags.clear();
    query.volumes.clear();
    const std::shared_ptr<Volume> volume = Path(String(pendingSelection)).GetVolume();
    if (volume != nullptr && volume->GetKind() == Volume::KindContainer)
    {
        for (const DatabaseV2::Volume& choice : volumeChoices)
        {
            if (choice.name == volume->GetName().CStr())
            {
                query.volumes.push_back(choice);
                break;
            }
        }
    }
    queryChanged.Emit();
    SearchSoon();
}

void LibraryBrowserContext::ReloadVolumeChoices()
{
    volumeChoices.clear();
    if (database != nullptr)
        volumeChoices = database->GetVolumes();
}

void LibraryBrowserContext::OnVolumesIndexed()
{
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        std::weak_ptr<LibraryBrowserContext> weak = weak_from_this();
        juce::MessageManager::callAsync(
            [weak]
            {
                if (const std::shared_ptr<LibraryBrowserContext> context = weak.lock())
                    context->OnVolumesIndexed();
            });
        return;
    }
    ReloadVolumeChoices();
    libraryChanged.Emit();
}

void LibraryBrowserContext::ClearUnavailableVolumes()
{
    if (database != nullptr)
    {
        // Never waits for a bank under way: the command is simply skipped while the worker writes.
        std::unique_lock<std::mutex> lock(VolumeIndexingThread::GetIndexingMutex(), std::try_to_lock);
        if (lock.owns_lock())
            database->RemoveMissingVolumes();
    }
    ReloadVolumeChoices();
    libraryChanged.Emit();
}

void LibraryBrowserContext::ResetDatabase()
{
    std::weak_ptr<LibraryBrowserContext> weak = weak_from_this();
    VolumeIndexingThread::GetOrCreate().ReindexAll(
        [weak]
        {
            if (const std::shared_ptr<LibraryBrowserContext> context = weak.lock())
            {
                context->ReloadVolumeChoices();
                context->libraryChanged.Emit();
            }
        });
}
} // namespace vyr
