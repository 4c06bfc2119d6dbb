#include "Vyr/FileSystem/Ciphers/CipherSettings.h"

#include <map>
#include <mutex>

namespace vyr
{
namespace
{
constexpr size_t kGuidLength = 36;

struct Store
{
    std::mutex mutex;
    CipherSettings settings = CipherSettings::Defaults();
    std::map<std::string, CipherSettings::ContentCipher> banks;
};

Store& TheStore()
{
    static Store store;
    return store;
}

bool IsGuidText(const std::string& text, bool upperCase)
{
    if (text.size() != kGuidLength)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace != (c == '-'))
            return false;
        const bool digit = c >= '0' && c <= '9';
        const bool letter = upperCase ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
        if (!hyphenPlace && !digit && !letter)
            return false;
    }
    return true;
}
} // namespace

CipherSettings CipherSettings::Defaults()
{
    CipherSettings settings;
    settings.containerKeyV2 = "6E3B1F2A-94C7-4D58-B0E2-7A19C4F8D356";
    settings.containerKeyPrefixV3 = "c2a7e914-5b3d-4f86-9e01-d84b37a6f25c";
    settings.lightSeed = 0x2545F491u;
    settings.lightMultiplier = 1664525u;
    settings.lightIncrement = 1013904223u;
    settings.streamMixMultiplier = 0xC6A4A7935BD1E995ull;
    settings.streamGeneratorMultiplier = 0x5851F42D4C957F2Dull;
    return settings;
}

bool CipherSettings::IsUsable() const
{
    return IsGuidText(containerKeyV2, true) && IsGuidText(containerKeyPrefixV3, false) &&
           lightMultiplier % 4 == 1 && lightIncrement % 2 == 1 && streamMixMultiplier % 2 == 1 &&
           streamGeneratorMultiplier % 8 == 5;
}

CipherSettings CipherSettings::Get()
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    return store.settings;
}

bool CipherSettings::Set(const CipherSettings& settings)
{
    if (!settings.IsUsable())
        return false;
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    store.settings = settings;
    return true;
}

void CipherSettings::SetBankContentCipher(const std::string& bankFileName, const ContentCipher& cipher)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    store.banks[bankFileName] = cipher;
}

void CipherSettings::ClearBankContentCipher(const std::string& bankFileName)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    store.banks.erase(bankFileName);
}

std::optional<CipherSettings::ContentCipher> CipherSettings::GetBankContentCipher(const std::string& bankFileName)
{
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.mutex);
    const auto found = store.banks.find(bankFileName);
    if (found == store.banks.end())
        return std::nullopt;
    return found->second;
}
} // namespace vyr
