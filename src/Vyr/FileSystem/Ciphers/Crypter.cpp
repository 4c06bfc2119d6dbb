/*
 * Maps a cipher name to a new, still unkeyed object; the match is exact and case-sensitive, and
 * "stream" gives null like an unknown name unless the caller allows it.
 */
#include "Vyr/FileSystem/Ciphers/Crypter.h"

#include "Vyr/FileSystem/Ciphers/BlowFish.h"
#include "Vyr/FileSystem/Ciphers/LightCrypt.h"
#include "Vyr/FileSystem/Ciphers/StreamCypher.h"

namespace vyr
{
std::unique_ptr<Crypter> CreateCrypter(std::string_view name, bool allowStream)
{
    if (name == "blowfish")
        return std::make_unique<BlowFish>();
    if (name == "light")
        return std::make_unique<LightCrypt>();
    if (allowStream && name == "stream")
        return std::make_unique<StreamCypher>();
    return nullptr;
}
} // namespace vyr
