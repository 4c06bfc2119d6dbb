#include "Vyr/Import/Vyr1Volume.h"

#include "Vyr/Engine/Elements/Element.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/Import/LegacyMulti.h"
#include "Vyr/Import/LegacyTables.h"
#include "Vyr/Samples/Readers/Vyr1SampleReader.h"
#include "Vyr/Utils/InputStream.h"
#include "Vyr/Utils/OutputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyr
{
namespace
{
constexpr int kHighestVersion = 3;
/** The version a split bank's parts read with: a preset-tree position of −1 marks them. */
constexpr int kSplitPartVersion = 3;
constexpr size_t kFolderNameBytes = 32;
constexpr size_t kSampleNameField = 64;
/** The bytes a directory entry has before its record offset: 10 not read, the name field, 66 skipped. */
constexpr size_t kEntryBytesBeforeOffset = 10 + kSampleNameField + 66;
constexpr size_t kVersionOneEntryTail = 220;
/** The fewest bytes a preset-tree entry takes: its kind and a preset's 4 unread bytes. */
constexpr int64_t kSmallestTreeEntry = 8;

struct BankHeader
{
    int storedVersion = 0;
    int effectiveVersion = 0;
    int64_t treePosition = 0;
    int64_t dataBase = 0;
    int64_t directoryPosition = 0;
};

bool IsBankMagic(const char* magic)
{
    return std::memcmp(magic, "VYR ", 4) == 0 || std::memcmp(magic, "TreM", 4) == 0;
}

bool ReadI32(InputStream& stream, int32_t& value)
{
    uint32_t bits = 0;
    if (!stream.ReadUInt32(bits))
        return false;
    value = int32_t(bits);
    return true;
}

bool ReadI64(InputStream& stream, int64_t& value)
{
    uint8_t bytes[8];
    if (stream.Read(bytes, 8) != 8)
        return false;
    uint64_t bits = 0;
    for (uint8_t byte : bytes)
        bits = (bits << 8) | byte;
    value = int64_t(bits);
    return true;
}

/** The header after the magic; false for a version the bank format does not have. */
bool ParseBankHeader(InputStream& stream, BankHeader& header)
{
    int32_t stored = 0;
    if (!stream.Skip(4) || !ReadI32(stream, stored) || !stream.Skip(4) || stored > kHighestVersion || stored < 0)
        return false;
    int64_t positions[3] = {};
    for (int64_t& position : positions)
    {
        if (stored >= 2)
        {
            if (!ReadI64(stream, position))
                return false;
        }
        else
        {
            int32_t narrow = 0;
            if (!ReadI32(stream, narrow))
                return false;
            position = narrow;
        }
    }
    header.storedVersion = stored;
    header.treePosition = positions[0];
    header.dataBase = positions[1];
    header.directoryPosition = positions[2];
    header.effectiveVersion = header.treePosition == -1 ? kSplitPartVersion : stored;
    return true;
}

int64_t BytesLeft(InputStream& stream)
{
    return std::max<int64_t>(0, stream.GetLength() - stream.GetPosition());
}

size_t DirectoryEntryBytes(int effectiveVersion)
{
    const size_t offsetBytes = effectiveVersion >= 2 ? 8 : 4;
    return kEntryBytesBeforeOffset + offsetBytes + (effectiveVersion == 1 ? kVersionOneEntryTail : 0);
}

bool IsListableName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

/** Room for a stored name as the volume keys it: each character spelt out at most 9 bytes long. */
constexpr size_t kEscapedNameBytes = Vyr1Volume::kLongestSampleName * 9;
/** Directory entries read in one go: about 256 KiB of them. */
constexpr size_t kDirectoryChunkBytes = 256 * 1024;
/** The header is read through a window no longer than itself. */
constexpr size_t kHeaderWindowBytes = 64;

/** A stored name as the volume keys it (EscapeLegacySampleName of LegacyFieldText, without building either
    text): its 8-bit characters as UTF-8 up to the first NUL, the characters a path cannot hold spelt out.
    Returns the bytes written to out, which holds kEscapedNameBytes. */
size_t EscapedSampleName(const char* stored, size_t length, char* out) noexcept
{
    size_t at = 0;
    for (size_t i = 0; i < length && stored[i] != '\0'; ++i)
    {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (byte >= 0x80)
        {
            out[at++] = char(0xC0 | (byte >> 6));
            out[at++] = char(0x80 | (byte & 0x3F));
            continue;
        }
        const std::string_view spelt = LegacySampleNameSpelling(char(byte));
        if (spelt.empty())
            out[at++] = char(byte);
        else
        {
            std::memcpy(out + at, spelt.data(), spelt.size());
            at += spelt.size();
        }
    }
    return at;
}

/** A directory entry's record offset: 4 or 8 bytes, big-endian. */
uint64_t ReadBigEndian(const uint8_t* bytes, size_t count) noexcept
{
    if (count == 8)
    {
        uint64_t value = 0;
        std::memcpy(&value, bytes, 8);
        return __builtin_bswap64(value);
    }
    uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return __builtin_bswap32(value);
}

uint64_t NameHash(std::string_view name) noexcept
{
    return std::hash<std::string_view>{}(name);
}

/** The bank file read ahead in windows: the header, the directory and the preset tree are read a field
    at a time, which would otherwise cost a system call per field. Its length is taken once, as the file
    does not change while it is read. */
class ReadAheadStream : public InputStream
{
  public:
    /** For the directory, which is read whole. */
    static constexpr size_t kWindowBytes = 64 * 1024;
    /** For the preset tree, whose multi records are mostly skipped: a window past their headers would read
        the keygroups a listing never needs. */
    static constexpr size_t kTreeWindowBytes = 1024;

    /** Takes the open descriptor: reads go by position (pread), a seek is no system call. */
    ReadAheadStream(int descriptor, int64_t length)
        : InputStream(kBigEndian), descriptor_(descriptor), length_(std::max<int64_t>(0, length)), window_(kWindowBytes)
    {
    }
    ~ReadAheadStream() override { ::close(descriptor_); }
    ReadAheadStream(const ReadAheadStream&) = delete;
    ReadAheadStream& operator=(const ReadAheadStream&) = delete;

    /** Reads ahead that many bytes (at most kWindowBytes) from the next refill on. */
    void SetWindowBytes(size_t bytes) noexcept { windowBytes_ = std::min(bytes, kWindowBytes); }

    bool Seek(uint64_t position) override
    {
        if (position > uint64_t(length_))
            return false;
        position_ = position;
        return true;
    }
    int64_t GetPosition() override { return int64_t(position_); }
    bool IsExhausted() override { return position_ >= uint64_t(length_); }
    bool Skip(int64_t count) override
    {
        if (count < 0 && uint64_t(-count) > position_)
            return false;
        return Seek(position_ + uint64_t(count));
    }
    int64_t GetLength() override { return length_; }
    int Read(void* destination, int size) override
    {
        auto* out = static_cast<uint8_t*>(destination);
        int copied = 0;
        while (copied < size && position_ < uint64_t(length_))
        {
            if (position_ < windowStart_ || position_ >= windowStart_ + windowCount_)
            {
                // A large read goes straight to the file; small ones fill the window.
                if (size_t(size - copied) >= windowBytes_)
                {
                    const int64_t got = ReadAt(out + copied, size_t(size - copied));
                    if (got <= 0)
                        break;
                    position_ += uint64_t(got);
                    copied += int(got);
                    continue;
                }
                windowStart_ = position_;
                windowCount_ = 0;
                const int64_t got = ReadAt(window_.data(), windowBytes_);
                if (got <= 0)
                    break;
                windowCount_ = size_t(got);
            }
            const size_t at = size_t(position_ - windowStart_);
            const size_t piece = std::min(windowCount_ - at, size_t(size - copied));
            std::memcpy(out + copied, window_.data() + at, piece);
            position_ += piece;
            copied += int(piece);
        }
        return copied;
    }

  private:
    /** From position_; interrupted calls are repeated. */
    int64_t ReadAt(void* destination, size_t bytes) noexcept
    {
        for (;;)
        {
            const ssize_t got = ::pread(descriptor_, destination, bytes, off_t(position_));
            if (got >= 0 || errno != EINTR)
                return int64_t(got);
        }
    }

    int descriptor_;
    int64_t length_;
    uint64_t position_ = 0;
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    size_t windowCount_ = 0;
    size_t windowBytes_ = kWindowBytes;
};

/** buffered: for reading records field by field (the directory, the tree, a preset's multi); sample
    readers seek for every read and take the file as it is. */
std::unique_ptr<ReadAheadStream> OpenReadAhead(const Path& path)
{
    const juce::File file = NativeFS::FileOf(path);
    if (file == juce::File())
        return nullptr;
    // Regular files only, told by the open descriptor: a pipe or device named like a bank could block the
    // read, and non-blocking opens them without waiting.
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat status{};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    {
        ::close(descriptor);
        return nullptr;
    }
    return std::make_unique<ReadAheadStream>(descriptor, int64_t(status.st_size));
}

std::unique_ptr<InputStream> OpenBank(const Path& path, bool buffered = false)
{
    if (!NativeFS::IsRegularFile(path))
        return nullptr;
    if (buffered)
        return OpenReadAhead(path);
    std::unique_ptr<InputStream> stream = path.CreateInputStream();
    if (stream != nullptr)
        stream->SetByteOrder(InputStream::kBigEndian);
    return stream;
}
} // namespace

Vyr1Volume::Vyr1Volume(const Path& bankPath) : Vyr1Volume(bankPath, bankPath.GetAbsolutePath().GetFileName())
{
}

Vyr1Volume::Vyr1Volume(const Path& bankPath, const String& fileName)
    : Volume(fileName, Path(fileName).GetFileNameWithoutExtension(), bankPath, KindContainer, MediaNone, true, false)
{
    SetStatus(false, String());
    // One descriptor for the header and the directory; the header's window reads no further than itself.
    std::unique_ptr<ReadAheadStream> stream = OpenReadAhead(basePath);
    if (stream == nullptr)
        return;
    stream->SetWindowBytes(kHeaderWindowBytes);
    char magic[4] = {};
    BankHeader header;
    if (stream->Read(magic, 4) != 4 || !IsBankMagic(magic) || !ParseBankHeader(*stream, header))
        return;
    effectiveVersion_ = header.effectiveVersion;
    treePosition_ = header.treePosition;
    dataBase_ = header.dataBase;
    directoryPosition_ = header.directoryPosition;
    SetStatus(true, String());
    const auto readDirectory = [&](Vyr1Volume& into)
    {
        into.ReadDirectory(*stream, header.directoryPosition, header.dataBase, header.effectiveVersion, basePath);
    };
    if (effectiveVersion_ != kSplitPartVersion)
    {
        readDirectory(*this);
        return;
    }
    // The label ends in the part number: one digit for parts 1 to 9, more from part 10 on, and the bank's
    // own name may end in digits too. The first shorter label whose part 1 is mounted is the bank's.
    const std::string label = displayName.ToStdString();
    for (size_t cut = 1; cut <= label.size() && label[label.size() - cut] >= '0' && label[label.size() - cut] <= '9';
         ++cut)
    {
        const String base(label.substr(0, label.size() - cut));
        const std::shared_ptr<Volume> first = VFSHolder::GetInstance()->GetVolumeByName(base + String("1.dat"));
        if (first == nullptr)
            continue;
        if (auto* bank = dynamic_cast<Vyr1Volume*>(first.get()); bank != nullptr && bank != this)
        {
            readDirectory(*bank);
            joined_ = true;
            SetStatus(false, String());
        }
        // A volume of that name that is no legacy bank leaves this part valid and empty.
        return;
    }
    readDirectory(*this);
    displayName = String(label.empty() ? label : label.substr(0, label.size() - 1));
}

Vyr1Volume::~Vyr1Volume() = default;

void Vyr1Volume::ReadDirectory(InputStream& stream, int64_t directoryPosition, int64_t dataBase, int version,
                               const Path& partPath)
{
    int32_t count = 0;
    if (directoryPosition < 0 || !stream.Seek(uint64_t(directoryPosition)) || !ReadI32(stream, count) || count <= 0)
        return;
    const size_t entryBytes = DirectoryEntryBytes(version);
    const size_t offsetBytes = version >= 2 ? 8 : 4;
    // A count read from the file claims at most the entries the bytes left can hold.
    const auto entries = size_t(std::min<int64_t>(count, BytesLeft(stream) / int64_t(entryBytes)));
    // Entries are read a chunk at a time and kept as stored: names become texts only when looked up.
    std::vector<SampleEntry> found;
    found.reserve(entries);
    const size_t chunkEntries = std::max<size_t>(1, kDirectoryChunkBytes / entryBytes);
    std::vector<char> names(std::min<size_t>(entries, 1 << 16) * 16 + kSampleNameField);
    // Filled by each read before it is looked at.
    const auto chunk = std::make_unique_for_overwrite<uint8_t[]>(std::min(entries, chunkEntries) * entryBytes);
    size_t used = 0;
    for (size_t done = 0; done < entries;)
    {
        const size_t wanted = std::min(entries - done, chunkEntries);
        const int got = std::max(0, stream.Read(chunk.get(), int(wanted * entryBytes)));
        const size_t whole = size_t(got) / entryBytes;
        // Entries are counted by 32-bit indexes, names by 32-bit offsets.
        if (used + whole * kSampleNameField > UINT32_MAX || found.size() + whole >= UINT32_MAX / 2)
            break;
        for (const uint8_t* entry = chunk.get(); entry != chunk.get() + whole * entryBytes; entry += entryBytes)
        {
            const uint8_t* field = entry + 10;
            const size_t length = std::min<size_t>(field[0], kLongestSampleName);
            const uint64_t offset = ReadBigEndian(entry + kEntryBytesBeforeOffset, offsetBytes);
            if (length == 0 || field[1] == 0 || dataBase < 0 || offset > uint64_t(INT64_MAX - dataBase))
                continue;
            if (used + kSampleNameField > names.size())
                names.resize(names.size() * 2);
            // The whole field, whatever the length: a copy of fixed size costs no call.
            std::memcpy(names.data() + used, field + 1, kLongestSampleName);
            found.push_back({uint64_t(dataBase) + offset, uint32_t(used), uint8_t(length), 0});
            used += length;
        }
        done += whole;
        if (whole < wanted)
            break;
    }
    names.resize(used);
    std::unique_lock<std::shared_mutex> hold(samplesMutex_);
    if (sampleParts_.size() > UINT16_MAX || sampleNames_.size() + names.size() > UINT32_MAX ||
        sampleEntries_.size() + found.size() >= UINT32_MAX / 2)
        return;
    const auto part = uint16_t(sampleParts_.size());
    sampleParts_.push_back(partPath);
    indexed_ = false;
    if (sampleEntries_.empty())
    {
        sampleEntries_ = std::move(found);
        sampleNames_ = std::move(names);
        return;
    }
    // In file order after the entries already read, so that a later entry of the same name wins.
    const auto nameBase = uint32_t(sampleNames_.size());
    sampleNames_.insert(sampleNames_.end(), names.begin(), names.end());
    for (SampleEntry& entry : found)
    {
        entry.nameStart += nameBase;
        entry.part = part;
        sampleEntries_.push_back(entry);
    }
}

void Vyr1Volume::IndexSamples() const
{
    size_t slots = 16;
    while (slots < sampleEntries_.size() * 2)
        slots <<= 1;
    sampleIndex_.assign(slots, 0);
    sampleHashes_.assign(sampleEntries_.size(), 0);
    distinctSamples_ = 0;
    char escaped[kEscapedNameBytes];
    char other[kEscapedNameBytes];
    for (size_t i = 0; i < sampleEntries_.size(); ++i)
    {
        const SampleEntry& entry = sampleEntries_[i];
        const std::string_view name(escaped,
                                    EscapedSampleName(sampleNames_.data() + entry.nameStart, entry.nameLength, escaped));
        const uint64_t hash = NameHash(name);
        sampleHashes_[i] = hash;
        for (size_t slot = hash & (slots - 1);; slot = (slot + 1) & (slots - 1))
        {
            uint32_t& held = sampleIndex_[slot];
            if (held == 0)
            {
                held = uint32_t(i + 1);
                ++distinctSamples_;
                break;
            }
            const SampleEntry& prior = sampleEntries_[held - 1];
            if (sampleHashes_[held - 1] == hash &&
                std::string_view(other, EscapedSampleName(sampleNames_.data() + prior.nameStart, prior.nameLength,
                                                          other)) == name)
            {
                held = uint32_t(i + 1);
                break;
            }
        }
    }
    indexed_ = true;
}

const Vyr1Volume::SampleEntry* Vyr1Volume::Lookup(std::string_view escapedName) const
{
    if (sampleIndex_.empty() || escapedName.empty() || escapedName.size() > kEscapedNameBytes)
        return nullptr;
    const uint64_t hash = NameHash(escapedName);
    const size_t mask = sampleIndex_.size() - 1;
    char stored[kEscapedNameBytes];
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const uint32_t held = sampleIndex_[slot];
        if (held == 0)
            return nullptr;
        const SampleEntry& entry = sampleEntries_[held - 1];
        if (sampleHashes_[held - 1] == hash &&
            std::string_view(stored, EscapedSampleName(sampleNames_.data() + entry.nameStart, entry.nameLength,
                                                       stored)) == escapedName)
            return &entry;
    }
}

bool Vyr1Volume::ReadPresetTree(InputStream& stream, PresetNode& parent, int depth) const
{
    int32_t count = 0;
    if (!ReadI32(stream, count))
        return false;
    if (count <= 0)
        return true;
    const int64_t entries = std::min<int64_t>(count, BytesLeft(stream) / kSmallestTreeEntry);
    auto multi = std::make_unique<VYR1MultiInfo>();
    for (int64_t i = 0; i < entries; ++i)
    {
        int32_t kind = 0;
        if (!ReadI32(stream, kind))
            return false;
        PresetNode node;
        if (kind != 0)
        {
            char name[kFolderNameBytes] = {};
            if (stream.Read(name, int(kFolderNameBytes)) != int(kFolderNameBytes) || depth + 1 >= kDeepestFolder)
                return false;
            node.name = LegacyFieldText(name, kFolderNameBytes);
            const bool complete = ReadPresetTree(stream, node, depth + 1);
            parent.children.push_back(std::move(node));
            if (!complete)
                return false;
            continue;
        }
        if (!stream.Skip(4))
            return false;
        node.offset = stream.GetPosition();
        // A record the multi reader refuses leaves the stream inside it: nothing after it can be trusted.
        if (!multi->Read(stream, true))
            return false;
        node.name = multi->name;
        parent.children.push_back(std::move(node));
    }
    return true;
}

void Vyr1Volume::ReadPresetTreeOnce() const
{
    // The tree is read with the volume's own file only: a later part's presets lie in the presets folder.
    // It is read when first asked for, not at the mount: a bank's presets are walked record by record,
    // most of a mount's time, and the product mounts every bank at start.
    std::call_once(presetsRead_,
                   [this]
                   {
                       if (effectiveVersion_ == kSplitPartVersion || treePosition_ < 0)
                           return;
                       std::unique_ptr<ReadAheadStream> stream = OpenReadAhead(basePath);
                       if (stream == nullptr || !stream->Seek(uint64_t(treePosition_)))
                           return;
                       stream->SetWindowBytes(ReadAheadStream::kTreeWindowBytes);
                       ReadPresetTree(*stream, presets_, 0);
                   });
}

const Vyr1Volume::PresetNode* Vyr1Volume::Walk(const Path& localPath) const
{
    ReadPresetTreeOnce();
    const PresetNode* node = &presets_;
    const std::string text = localPath.ToString().ToStdString();
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
        {
            const std::string piece = text.substr(start, end - start);
            const auto child = std::find_if(node->children.begin(), node->children.end(),
                                            [&piece](const PresetNode& candidate) { return candidate.name == piece; });
            if (child == node->children.end())
                return nullptr;
            node = &*child;
        }
        start = end + 1;
    }
    return node;
}

template <typename Use> auto Vyr1Volume::WithIndex(Use use) const
{
    for (;;)
    {
        {
            std::shared_lock<std::shared_mutex> hold(samplesMutex_);
            if (indexed_)
                return use();
        }
        std::unique_lock<std::shared_mutex> hold(samplesMutex_);
        if (!indexed_)
            IndexSamples();
    }
}

bool Vyr1Volume::FindSample(const String& name, SampleLocation& location) const
{
    return WithIndex(
        [&]
        {
            const SampleEntry* entry = Lookup(name.View());
            if (entry == nullptr)
                return false;
            location = {sampleParts_[entry->part], entry->position};
            return true;
        });
}

size_t Vyr1Volume::GetSampleCount() const
{
    return WithIndex([this] { return distinctSamples_; });
}

Path Vyr1Volume::GetPresetsFolder() const
{
    return basePath.GetAbsolutePath().GetParent().Join(displayName + String(" Presets")).Join(String("Presets"));
}

void Vyr1Volume::List(const Path& localPath, std::vector<Path>& entries)
{
    const Path listed = GetRootPath().GetChild(localPath);
    if (effectiveVersion_ == kSplitPartVersion)
    {
        std::vector<Path> native;
        GetPresetsFolder().GetChild(localPath).List(native);
        for (const Path& entry : native)
            entries.push_back(listed.GetChild(Path(entry.GetFileName())));
        return;
    }
    const PresetNode* node = Walk(localPath);
    if (node == nullptr)
        return;
    for (const PresetNode& child : node->children)
        if (IsListableName(child.name))
            entries.push_back(listed.GetChild(Path(String(child.name))));
}

PathAttributes Vyr1Volume::GetAttributes(const Path& localPath)
{
    PathAttributes attributes;
    if (effectiveVersion_ == kSplitPartVersion)
    {
        const PathAttributes native = GetPresetsFolder().GetChild(localPath).GetAttributes();
        if (native.exists)
            return native;
    }
    else if (const PresetNode* node = Walk(localPath))
    {
        attributes.exists = true;
        attributes.isDirectory = !node->children.empty();
        attributes.isFile = true;
        return attributes;
    }
    SampleLocation location;
    const bool found = FindSample(localPath.GetFileName(), location);
    attributes.exists = found;
    attributes.isFile = found;
    return attributes;
}

std::unique_ptr<InputStream> Vyr1Volume::CreateInputStream(const Path&)
{
    return nullptr;
}

std::unique_ptr<OutputStream> Vyr1Volume::CreateOutputStream(const Path&, bool)
{
    return nullptr;
}

bool Vyr1Volume::CreateDirectory(const Path&, bool)
{
    return false;
}

bool Vyr1Volume::Delete(const Path&, bool)
{
    return false;
}

std::shared_ptr<SampleReader> Vyr1Volume::CreateSampleReader(const Path& localPath)
{
    const String name = localPath.GetFileName();
    SampleLocation location;
    if (!FindSample(name, location))
        return nullptr;
    std::unique_ptr<InputStream> stream = OpenBank(location.part);
    if (stream == nullptr)
        return nullptr;
    return std::make_shared<Vyr1SampleReader>(Path(name), stream.release(), location.position, true);
}

std::shared_ptr<Element> Vyr1Volume::LoadElement(const Path& localPath, bool streaming, ElementLoadListener* listener)
{
    std::unique_ptr<InputStream> stream;
    if (effectiveVersion_ == kSplitPartVersion)
        stream = OpenBank(GetPresetsFolder().GetChild(localPath), true);
    else if (const PresetNode* node = Walk(localPath); node != nullptr && node->offset >= 0)
    {
        stream = OpenBank(basePath, true);
        if (stream != nullptr && !stream->Seek(uint64_t(node->offset)))
            stream.reset();
    }
    if (stream == nullptr)
        return nullptr;
    const Path root = GetRootPath();
    std::shared_ptr<Element> program = ConvertLegacyMulti(localPath, *stream, streaming,
                                                          effectiveVersion_, root, listener);
    if (program != nullptr)
        SetLegacyString(*program, "ProgramPath", root.GetChild(localPath).ToString());
    return program;
}

bool Vyr1VolumeCreator::CanOpen(const Path& path)
{
    std::unique_ptr<InputStream> stream = OpenBank(path);
    char magic[4] = {};
    uint32_t version = 0;
    return stream != nullptr && stream->Read(magic, 4) == 4 && IsBankMagic(magic) && stream->Skip(4) &&
           stream->ReadUInt32(version) && int32_t(version) < 4;
}

std::unique_ptr<Volume> Vyr1VolumeCreator::CreateVolume(const Path& path, bool)
{
    return std::make_unique<Vyr1Volume>(path);
}
} // namespace vyr
