#include "Vyr/Database/DataFolder.h"

#include "Vyr/Database/DatabaseConstants.h"
#include "Vyr/FileSystem/PreferencesDomainStore.h"

#include <system_error>

namespace vyr::database
{
std::filesystem::path GetDataFolder()
{
    const std::filesystem::path configuration = PreferencesDomainStore::FolderForCurrentUser().parent_path();
    const std::filesystem::path folder = configuration / kProductName;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}
} // namespace vyr::database
