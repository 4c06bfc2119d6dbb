#pragma once

#include <string>

namespace vyr
{
/** An exclusive advisory lock on a lock file, held for the object's lifetime, that orders the
    read-merge-write of a preferences file between processes and between separate tables of one process
    (the lock belongs to the open file, not to the process, so two holders in one process exclude each
    other too). The lock file is created when missing and never removed: removing it would let two
    writers lock two different files.

    Threads: any thread; blocks up to the timeout. */
class PreferencesFileLock
{
  public:
    PreferencesFileLock(const std::string& lockFilePath, int timeoutMilliseconds);
    ~PreferencesFileLock();

    PreferencesFileLock(const PreferencesFileLock&) = delete;
    PreferencesFileLock& operator=(const PreferencesFileLock&) = delete;

    /** False when the lock file could not be opened or another holder kept the lock past the timeout. */
    bool IsLocked() const noexcept { return locked_; }

  private:
    int descriptor_ = -1;
    bool locked_ = false;
};
} // namespace vyr
