#pragma once

namespace vyr::database
{
/** How long a statement on a message-thread connection waits for another connection's lock: short, so a
    view never freezes the user interface; a statement still blocked fails and reports its error. */
inline constexpr int kMessageThreadBusyTimeoutMs = 200;
/** The same for connections of worker threads (searches, indexing), which can afford to wait for an
    indexer's commit. */
inline constexpr int kWorkerBusyTimeoutMs = 5000;
/** Virtual-machine instructions between two progress callbacks of a watched database. */
inline constexpr int kProgressPeriod = 100;
/** The tag library's schema version, the single row of vyr_version. */
inline constexpr int kTagLibrarySchemaVersion = 1;
/** The product's name as its plug-in definition states it: the data folder and the database files are
    named after it. */
inline constexpr const char* kProductName = "Tessorin";
/** Suffix of the copy a replaced database file is moved to (with its -journal, -wal and -shm files). */
inline constexpr const char* kReplacedFileSuffix = ".replaced";
/** A tags file larger than this counts as missing: the largest banks' files are a few megabytes, and the
    whole text and its parsed form are held in memory at once. */
inline constexpr long long kMaxTagsFileBytes = 64LL * 1024 * 1024;
} // namespace vyr::database
