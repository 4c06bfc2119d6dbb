#pragma once

#include "Vyr/Utils/String.h"

namespace vyr
{
class ConfigFile;
}

/** The preference keys the program uses, with their types, defaults and the store each lives in.

    Shared keys live in the process's shared store (ConfigFileHolder, domain "<maker prefix>.<product>");
    instance keys in the store each plug-in object owns, whose domain adds the plug-in format
    ("<maker prefix>.<product>.VST3"), so each format keeps its own browser state. Names holding "%1" are
    completed with a browser context name, and names that begin with '.' are appended to it; the library
    browser's context is "LibraryBrowser". */
namespace vyr::prefs
{
enum class Store
{
    Shared,
    Instance,
};

struct IntKey
{
    const char* name;
    int defaultValue;
    Store store;
};

struct BoolKey
{
    const char* name;
    bool defaultValue;
    Store store;
};

struct FloatKey
{
    const char* name;
    float defaultValue;
    Store store;
};

struct TextKey
{
    const char* name;
    const char* defaultValue;
    Store store;
    /** The default is the user's home folder, known only at run time. */
    bool defaultIsHomeFolder = false;
};

inline constexpr const char* kLibraryBrowserContext = "LibraryBrowser";

// Hard-drive type for disk streaming: 0 "Very fast - SSD" to 3 "Slow - USB1 / Network"; readers take any
// value outside 0 to 3 as 3.
inline constexpr IntKey kStreamingPreset{"Streaming.preset", 2, Store::Shared};
// Streaming cache size in MB.
inline constexpr FloatKey kStreamingCacheSize{"Streaming.cacheSize", 40.0f, Store::Shared};
inline constexpr BoolKey kOpenGLRendererEnabled{"OpenGLRenderer.enabled", false, Store::Shared};
inline constexpr FloatKey kUIScaling{"UIScaling", 1.0f, Store::Shared};
inline constexpr FloatKey kScriptScaling{"ScriptScaling", 1.0f, Store::Shared};
// Spelled thus in every existing preferences file.
inline constexpr BoolKey kMidiKeyboardVisible{"MidiKeyboarVisible", false, Store::Shared};
inline constexpr BoolKey kOpenBrowserWhenPartIsEmpty{"OpenBrowserWhenPartIsEmpty", true, Store::Shared};
// 0 "Frameless", 1 "Fitted", 2 "Large".
inline constexpr IntKey kDisplayMode{"DisplayMode", 1, Store::Shared};
inline constexpr TextKey kLastMultiDir{"LastMultiDir", "", Store::Shared, true};

inline constexpr BoolKey kBrowserAutoPlay{"Browser.autoPlay", true, Store::Shared};
inline constexpr BoolKey kBrowserPreview{"Browser.preview", true, Store::Shared};
inline constexpr BoolKey kBrowserOriginalTempo{"Browser.originalTempo", false, Store::Shared};
inline constexpr BoolKey kBrowserDisplayInfo{"Browser.displayInfo", true, Store::Shared};
inline constexpr TextKey kBrowserResultViewColumnState{"Browser.resultViewColumnState", "", Store::Shared};
inline constexpr TextKey kBrowserVolumeTreeOpennessState{"Browser.volumeTreeOpennessState", "", Store::Shared};
inline constexpr BoolKey kBrowserAutoclose{"Browser.autoclose", true, Store::Instance};
inline constexpr BoolKey kBrowserAutoPreview{"browser.autoPreview", true, Store::Instance};
inline constexpr FloatKey kBrowserPreviewLevel{"browser.previewLevel", 1.0f, Store::Instance};
inline constexpr BoolKey kCheckTagLibrary{"CheckTagLibrary", true, Store::Instance};

inline constexpr TextKey kLibraryBrowserSelectedTab{"LibraryBrowser.selectedTab", "Library", Store::Shared};
inline constexpr BoolKey kLibraryBrowserHideUnusedTags{"LibraryBrowser.hideUnusedTags", true, Store::Shared};
inline constexpr BoolKey kDisplayResultsWhenSearchIsEmpty{"%1.displayResultsWhenSearchIsEmpty", true,
                                                          Store::Shared};
// A fraction of the width, used only when strictly between 0 and 1.
inline constexpr FloatKey kLibraryBrowserResizerPosition{"LibraryBrowser.resizerPosition", -1.0f, Store::Instance};
inline constexpr BoolKey kInstrumentTagsOpen{"LibraryBrowser.filters.instrumentTags.open", true, Store::Shared};
inline constexpr BoolKey kTimbreTagsOpen{"LibraryBrowser.filters.timbreTags.open", true, Store::Shared};
inline constexpr BoolKey kVolumesOpen{"LibraryBrowser.filters.volumes.open", true, Store::Shared};
inline constexpr IntKey kVolumePanelMosaicSize{"LibraryBrowser.filters.volumePanel.mosaicSize", 0, Store::Shared};
inline constexpr BoolKey kInfoPanelOpen{"LibraryBrowser.results.infoPanel.open", false, Store::Shared};
inline constexpr BoolKey kResultsShowVolume{".results.showVolume", false, Store::Shared};
inline constexpr IntKey kResultsVolumeWidth{".results.volumeWidth", 110, Store::Shared};
inline constexpr IntKey kResultsNameWidth{".results.nameWidth", 150, Store::Shared};
inline constexpr TextKey kResultsSelectedDocument{"%1.results.selectedDocument", "", Store::Instance};
inline constexpr TextKey kQuerySearchString{"%1.query.search_string", "", Store::Instance};
inline constexpr TextKey kQueryKindTags{"%1.query.kindTags", "Instrument", Store::Instance};
inline constexpr TextKey kQueryInstrumentTags{"%1.query.instrumentTags", "", Store::Instance};
inline constexpr TextKey kQueryInstrumentSubTags{"%1.query.instrumentSubTags", "", Store::Instance};
inline constexpr TextKey kQueryTimbreTags{"%1.query.timbreTags", "", Store::Instance};
// Sound-bank names separated by ';'.
inline constexpr TextKey kQueryVolumes{"%1.query.volumes", "", Store::Instance};
inline constexpr IntKey kQuerySortBy{"%1.query.sortBy", 0, Store::Instance};
inline constexpr BoolKey kQuerySortAsc{"%1.query.sortAsc", true, Store::Instance};
inline constexpr BoolKey kQueryDisplayOnlyFavorites{"%1.query.displayOnlyFavorites", false, Store::Instance};

inline constexpr IntKey kTimeViewDisplayFormat{"TimeView.displayFormat", 0, Store::Shared};
// The sound-bank search folders as XML text; empty means no folders.
inline constexpr TextKey kSoundBanksFolders{"SoundBanksFolders", "", Store::Shared};
// Set once start-up has added the two standard sound-bank folders to the list.
inline constexpr BoolKey kSoundBanksFoldersHasStandard{"SoundBanksFolders.HasVYRSoundbanks", false, Store::Shared};
// Favourite places: the standard places were added once for this user; the places as XML text.
inline constexpr BoolKey kStandardPlacesMounted{"standardPlaces.mounted", false, Store::Shared};
inline constexpr TextKey kFolders{"Folders", "", Store::Shared};

inline constexpr const IntKey* kIntKeys[] = {
    &kStreamingPreset,       &kDisplayMode,       &kVolumePanelMosaicSize, &kResultsVolumeWidth,
    &kResultsNameWidth,      &kQuerySortBy,       &kTimeViewDisplayFormat,
};
inline constexpr const BoolKey* kBoolKeys[] = {
    &kOpenGLRendererEnabled,       &kMidiKeyboardVisible,  &kOpenBrowserWhenPartIsEmpty,
    &kBrowserAutoPlay,             &kBrowserPreview,       &kBrowserOriginalTempo,
    &kBrowserDisplayInfo,          &kBrowserAutoclose,     &kBrowserAutoPreview,
    &kCheckTagLibrary,             &kLibraryBrowserHideUnusedTags, &kDisplayResultsWhenSearchIsEmpty,
    &kInstrumentTagsOpen,          &kTimbreTagsOpen,       &kVolumesOpen,
    &kInfoPanelOpen,               &kResultsShowVolume,    &kQuerySortAsc,
    &kQueryDisplayOnlyFavorites,   &kSoundBanksFoldersHasStandard, &kStandardPlacesMounted,
};
inline constexpr const FloatKey* kFloatKeys[] = {
    &kStreamingCacheSize, &kUIScaling, &kScriptScaling, &kBrowserPreviewLevel, &kLibraryBrowserResizerPosition,
};
inline constexpr const TextKey* kTextKeys[] = {
    &kLastMultiDir,           &kBrowserResultViewColumnState, &kBrowserVolumeTreeOpennessState,
    &kLibraryBrowserSelectedTab, &kResultsSelectedDocument,   &kQuerySearchString,
    &kQueryKindTags,          &kQueryInstrumentTags,          &kQueryInstrumentSubTags,
    &kQueryTimbreTags,        &kQueryVolumes,                 &kSoundBanksFolders,
    &kFolders,
};

/** The stored key: "%1" filled with the context, a leading '.' appended to it, other names as they are.
    Threads: any thread but the audio thread (allocates). */
String KeyName(const char* name, const char* context = kLibraryBrowserContext);

/** The text default; the user's home folder for keys that say so. */
String DefaultOf(const TextKey& key);

// Reading a key from a store that may not exist yet (null reads every key as absent), and writing one.
// Threads: as the store's accessors (any thread but the audio thread).

int Read(const ConfigFile* store, const IntKey& key, const char* context = kLibraryBrowserContext);
bool Read(const ConfigFile* store, const BoolKey& key, const char* context = kLibraryBrowserContext);
float Read(const ConfigFile* store, const FloatKey& key, const char* context = kLibraryBrowserContext);
String Read(const ConfigFile* store, const TextKey& key, const char* context = kLibraryBrowserContext);

void Write(ConfigFile& store, const IntKey& key, int value, const char* context = kLibraryBrowserContext);
void Write(ConfigFile& store, const BoolKey& key, bool value, const char* context = kLibraryBrowserContext);
void Write(ConfigFile& store, const FloatKey& key, float value, const char* context = kLibraryBrowserContext);
void Write(ConfigFile& store, const TextKey& key, const String& value,
           const char* context = kLibraryBrowserContext);

/** The preferences domain "%1.%2" of the maker's reverse-domain prefix and the product, with ".%3" of the
    plug-in format ("VST", "VST3", "AU", "AU3_EXT", "AAX", "SA") for a per-instance store. */
String MakeDomain(const String& makerPrefix, const String& product, const String& pluginFormat = String());
} // namespace vyr::prefs
