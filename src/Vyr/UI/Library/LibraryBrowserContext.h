#pragma once

#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Utils/Signal.h"
#include "Vyr/Utils/SignalSlotsMap.h"
#include "Vyr/Utils/String.h"

#include <juce_events/juce_events.h>

#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vyr
{
class ConfigFile;

/** The model behind one tag-based library browser: the query the user builds, the choice lists of the filter
    views, the results of the last finished search and the selected result. Searches run one at a time on a
    thread of their own, with a connection of their own, never while the indexing worker is busy; the views
    hear of changes through the signals.

    Made with std::make_shared (posted calls hold it weakly). Threads: everything on the message thread except
    the body of a search. */
class LibraryBrowserContext : public juce::AsyncUpdater,
                              public juce::Timer,
                              public std::enable_shared_from_this<LibraryBrowserContext>
{
  public:
    using Signal = SignalN<dummy_mutex>;

    /** What the filter panels mark as still usable, found by each search beside its documents (on the
        message thread these look-ups cost more than a frame on a large library): the ids of the instrument
        types on files matching the query without its instrument filters, of the sub-types without the
        sub-type filter, of the timbres without the timbre filter, and of the banks without the bank filter. */
    struct UsedFilters
    {
        std::set<std::int64_t> instrumentTags;
        std::set<std::int64_t> instrumentSubTags;
        std::set<std::int64_t> timbreTags;
        std::set<std::int64_t> volumes;
    };

    /** The search body: documents and used filters for the query, on a connection of the caller's. */
    static std::vector<DatabaseV2::Document> Search(DatabaseV2& database, const DatabaseV2::SearchQuery& query,
                                                    std::int64_t instrumentTypeId, std::int64_t timbreTypeId,
                                                    UsedFilters& used);

    /** store: the plug-in's preferences store (null: nothing is read or written). The message thread's
        look-ups use a connection of the context's own; a library that cannot be opened leaves every list
        empty. */
    LibraryBrowserContext(ConfigFile* store, const String& name);
    ~LibraryBrowserContext() override;

    LibraryBrowserContext(const LibraryBrowserContext&) = delete;
    LibraryBrowserContext& operator=(const LibraryBrowserContext&) = delete;

    /** After the start-up indexing (started here when pending, without waiting): loads the tag types and
        choice lists and schedules the first search. */
    void CheckTagLibrary();
    void LoadQuery();
    void SaveQuery();
    void RestoreSelection();
    void SaveSelection();
    bool GetDisplayResultsWhenSearchIsEmpty() const;

    void SetSearchString(const std::string& text, bool search);
    void SetKindTags(const std::vector<DatabaseV2::Tag>& tags, bool search);
    void SetInstrumentTags(const std::vector<DatabaseV2::Tag>& tags, bool search);
    void SetInstrumentSubTags(const std::vector<DatabaseV2::Tag>& tags, bool search);
    void SetTimbreTags(const std::vector<DatabaseV2::Tag>& tags, bool search);
    void SetVolumes(const std::vector<DatabaseV2::Volume>& volumes, bool search);
    void SetDisplayOnlyFavorites(bool on);
    void SetTimbreMatchAny(bool any);
    void SetSort(int sortBy, bool ascending, bool search);
    void ClearFilters();
    void UpdateSubTagChoices();

    void SelectDocument(int row);
    void ActivateDocument(int row);
    void RevealDocument(const std::string& filepath);

    /** Slot on the worker's volumesIndexed; from another thread the call is posted (the context held weakly). */
    void OnVolumesIndexed();
    void ClearUnavailableVolumes();
    /** Re-indexes every bank on the worker (its window shows); the lists reload when it is over. */
    void ResetDatabase();

    void handleAsyncUpdate() override;
    void timerCallback() override;

    /** The message thread's connection; null when the library cannot be opened. */
    DatabaseV2* GetDatabase() const noexcept { return database.get(); }
    /** A search thread is running or handing back. */
    bool IsSearching() const noexcept { return searchThread.joinable(); }

    Signal libraryChanged;
    Signal searchStarted;
    Signal resultsChanged;
    Signal selectionChanged;
    Signal documentActivated;
    Signal filtersCleared;
    Signal queryRestored;
    Signal queryChanged;

    ConfigFile* const config;
    const String name;
    std::vector<DatabaseV2::Tag> instrumentTagChoices;
    std::vector<DatabaseV2::Tag> instrumentSubTagChoices;
    std::vector<DatabaseV2::Tag> timbreTagChoices;
    std::vector<DatabaseV2::Volume> volumeChoices;
    DatabaseV2::SearchQuery query;
    std::vector<DatabaseV2::Document> results;
    /** From the same search as results. */
    UsedFilters usedFilters;
    std::optional<int> selectedIndex;
    std::string pendingSelection;
    bool selectionFallbackDone = false;
    DatabaseV2::TagType timbreTagType;
    DatabaseV2::TagType instrumentTagType;

    /** Where each search opens its connection (the default location when empty). For tests. */
    Path searchDatabasePath;

  private:
    void performSearch();
    void ApplyPendingSelection();
    void ReloadVolumeChoices();
    void LoadChoices();
    void SearchSoon();
    bool IsQueryEmpty() const;
    std::vector<DatabaseV2::Tag> ReadTags(const String& key, const String& defaultValue);
    String Key(const char* suffix) const;

    std::unique_ptr<DatabaseV2> database;
    struct SearchOutcome
    {
        std::vector<DatabaseV2::Document> documents;
        UsedFilters used;
    };
    std::future<SearchOutcome> searchResult;
    std::thread searchThread;
    bool startupPending = false;
    bool destroyed = false;
};
} // namespace vyr
