#include "Vyr/FileSystem/FolderWalk.h"

#include "Vyr/FileSystem/Volume.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vyr
{
namespace
{
/** The text under which Path's equality matches: one trailing '/' does not count. */
std::string EqualityKey(const Path& path)
{
    std::string_view text = path.ToString().View();
    if (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    return std::string(text);
}

bool IsFolder(const Path& path)
{
    return path.ToString() == "$" || path.GetAttributes().isDirectory;
}

bool IsHiddenName(const String& name)
{
    return name.Length() > 0 && name[0] == '.';
}

bool IsDotOrDotDot(const String& name)
{
    return name == "." || name == "..";
}

/** The index of the first entry equal to path, or none. */
std::optional<std::size_t> FindEntry(const std::vector<Path>& entries, const Path& path)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == path)
            return i;
    return std::nullopt;
}

/** The first entry after (or before) index whose name is not hidden. */
std::optional<Path> StepFrom(const std::vector<Path>& entries, std::size_t index, bool forward)
{
    if (forward)
    {
        for (std::size_t i = index + 1; i < entries.size(); ++i)
            if (!IsHiddenName(entries[i].GetFileName()))
                return entries[i];
    }
    else
    {
        for (std::size_t i = index; i-- > 0;)
            if (!IsHiddenName(entries[i].GetFileName()))
                return entries[i];
    }
    return std::nullopt;
}

bool GetSibling(const Path& path, Path& result, bool forward, bool sortByName, bool foldersFirst)
{
    std::vector<Path> entries;
    path.GetParent().List(entries);
    FolderWalk::SortListing(entries, sortByName, foldersFirst);
    const std::optional<std::size_t> index = FindEntry(entries, path);
    if (!index)
        return false;
    const std::optional<Path> sibling = StepFrom(entries, *index, forward);
    if (!sibling)
        return false;
    result = *sibling;
    return true;
}

/** The depth-first walk to the next (or previous) file.

    Its outcome is that of the plain recursive description: W(p) descends into a folder entry by entry and,
    when nothing below answers, climbs from it to the next sibling of it or of an ancestor below the root and
    walks on from there; a file that is not the start answers. Written recursively, a failed W is
    recomputed for every later entry of every enclosing folder, which grows exponentially with the depth of
    a tree of folders holding no file, and its depth of recursion follows the number of such folders.

    Here the recursion runs on an explicit stack of folder frames (the climbs and sibling steps are tail
    calls), a W that failed is remembered and fails at once when asked again, listings and attributes are
    fetched once per walk, and a folder reached again through a link is not entered a second time. */
/** Whether the location key innerKey is outerKey or lies below it. */
bool IsSameOrInsideKey(const std::string& innerKey, const std::string& outerKey)
{
    if (outerKey.empty() || innerKey.size() < outerKey.size() ||
        innerKey.compare(0, outerKey.size(), outerKey) != 0)
        return false;
    return innerKey.size() == outerKey.size() || outerKey.back() == '/' || innerKey[outerKey.size()] == '/';
}

class Walker
{
  public:
    Walker(const Path& start, const Path& root, bool forward, bool sortByName, bool foldersFirst)
        : start_(start), root_(root), forward_(forward), sortByName_(sortByName), foldersFirst_(foldersFirst)
    {
    }

    bool Run(Path& result)
    {
        result = start_;
        if (!StartsBelowRoot())
            return false;
        Step step = Step::Walk;
        Path subject = start_;
        for (;;)
        {
            switch (step)
            {
            case Step::Walk:
                step = Walk(subject, result);
                break;
            case Step::Climb:
                step = Climb(subject, result);
                break;
            case Step::Advance:
                step = Advance(subject);
                break;
            case Step::Fail:
                if (frames_.empty())
                    return false;
                Forget(frames_.back().chain);
                step = Step::Advance;
                break;
            case Step::Found:
                return true;
            }
        }
    }

  private:
    enum class Step
    {
        Walk,    // W(subject)
        Climb,   // the climb from subject
        Advance, // the next entry of the innermost folder frame
        Fail,    // the computation of the innermost frame's current entry failed
        Found,   // result holds the answer
    };

    struct Listing
    {
        std::vector<Path> entries;
        /** The first index of each entry by its equality key. */
        std::unordered_map<std::string, std::size_t> firstIndex;
    };

    struct Frame
    {
        Path folder;
        const std::vector<Path>* entries = nullptr;
        std::size_t consumed = 0;
        /** The W computations started for the current entry: they all fail if it fails. */
        std::vector<std::string> chain;
    };

    Step Walk(Path& subject, Path& result)
    {
        std::string key = EqualityKey(subject);
        if (failed_.count(key) != 0)
            return Step::Fail;
        CurrentChain().push_back(std::move(key));

        if (Folder(subject))
        {
            Frame frame;
            frame.folder = subject;
            static const std::vector<Path> noEntries;
            const bool firstVisit = entered_.insert(FolderWalk::GetLocationKey(subject)).second;
            frame.entries = firstVisit ? &ListingOf(subject).entries : &noEntries;
            frames_.push_back(std::move(frame));
            return Step::Advance;
        }
        if (subject != start_)
        {
            result = subject;
            return Step::Found;
        }
        if (std::optional<Path> sibling = Sibling(subject))
        {
            if (!Folder(*sibling))
            {
                result = *sibling;
                return Step::Found;
            }
            subject = *sibling;
            return Step::Walk;
        }
        return Step::Climb;
    }

    Step Climb(Path& subject, Path& result)
    {
        Path folder = Folder(subject) ? subject : subject.GetParent();
        while (folder != root_)
        {
            if (std::optional<Path> sibling = Sibling(folder))
            {
                if (!Folder(*sibling))
                {
                    result = *sibling;
                    return Step::Found;
                }
                subject = *sibling;
                return Step::Walk;
            }
            Path parent = folder.GetParent();
            if (parent == folder)
                return Step::Fail;
            folder = std::move(parent);
        }
        return Step::Fail;
    }

    Step Advance(Path& subject)
    {
        Frame& frame = frames_.back();
        const std::vector<Path>& entries = *frame.entries;
        while (frame.consumed < entries.size())
        {
            const std::size_t index = forward_ ? frame.consumed : entries.size() - 1 - frame.consumed;
            ++frame.consumed;
            if (IsDotOrDotDot(entries[index].GetFileName()))
                continue;
            frame.chain.clear();
            subject = entries[index];
            return Step::Walk;
        }
        // No entry answered: W(folder) goes on with the climb from the folder, in the enclosing chain.
        subject = frame.folder;
        frames_.pop_back();
        return Step::Climb;
    }

    /** Whether the walk can start without leaving the root: from a folder that is the root, or from a path
        inside it. A root that is gone (or is no folder) would otherwise be stepped past to its own siblings,
        and a start outside the root climbed from up to the top of the disk. */
    bool StartsBelowRoot()
    {
        if (root_.IsEmpty())
            return true;
        // Each key resolves its path on the disk: worked out once each.
        const std::string startKey = FolderWalk::GetLocationKey(start_);
        const std::string rootKey = FolderWalk::GetLocationKey(root_);
        if (!IsSameOrInsideKey(startKey, rootKey))
            return false;
        return startKey != rootKey || Folder(start_);
    }

    std::vector<std::string>& CurrentChain() { return frames_.empty() ? rootChain_ : frames_.back().chain; }

    void Forget(std::vector<std::string>& chain)
    {
        for (std::string& key : chain)
            failed_.insert(std::move(key));
        chain.clear();
    }

    bool Folder(const Path& path)
    {
        auto [it, added] = folders_.try_emplace(path.ToString().ToStdString(), false);
        if (added)
            it->second = IsFolder(path);
        return it->second;
    }

    const Listing& ListingOf(const Path& folder)
    {
        auto [it, added] = listings_.try_emplace(folder.ToString().ToStdString());
        if (added)
        {
            Listing& listing = it->second;
            folder.List(listing.entries);
            FolderWalk::SortListing(listing.entries, sortByName_, foldersFirst_);
            for (std::size_t i = 0; i < listing.entries.size(); ++i)
                listing.firstIndex.try_emplace(EqualityKey(listing.entries[i]), i);
        }
        return it->second;
    }

    std::optional<Path> Sibling(const Path& path)
    {
        const Listing& listing = ListingOf(path.GetParent());
        const auto it = listing.firstIndex.find(EqualityKey(path));
        if (it == listing.firstIndex.end())
            return std::nullopt;
        return StepFrom(listing.entries, it->second, forward_);
    }

    const Path start_;
    const Path root_;
    const bool forward_;
    const bool sortByName_;
    const bool foldersFirst_;

    std::vector<Frame> frames_;
    std::vector<std::string> rootChain_;
    std::unordered_set<std::string> failed_;
    std::unordered_set<std::string> entered_;
    // Node-based maps: references to their values stay valid while they grow.
    std::unordered_map<std::string, Listing> listings_;
    std::unordered_map<std::string, bool> folders_;
};
} // namespace

namespace
{
bool FolderWalkNameOrderLess(const String& stemA, const Path& a, const String& stemB, const Path& b)
{
    const int stems = stemA.Compare(stemB, false);
    if (stems != 0)
        return stems < 0;
    const int whole = a.ToString().Compare(b.ToString(), false);
    if (whole != 0)
        return whole < 0;
    return a.ToString() < b.ToString();
}

const Path& FolderWalkPathOf(const Path& entry) { return entry; }
const Path& FolderWalkPathOf(const ListedPath& entry) { return entry.path; }

/** Name order with each stem cut once, rather than twice in each of the sort's comparisons. */
template <typename Entry>
void FolderWalkSortByName(std::vector<Entry>& entries)
{
    struct Keyed
    {
        String stem;
        Entry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (Entry& entry : entries)
    {
        String stem(FolderWalkPathOf(entry).WithoutExtension());
        keyed.push_back({std::move(stem), std::move(entry)});
    }
    // Stable sorting stays within bounds even if the natural comparison were not a strict weak order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b)
                     {
                         return FolderWalkNameOrderLess(a.stem, FolderWalkPathOf(a.entry), b.stem,
                                                        FolderWalkPathOf(b.entry));
                     });
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = std::move(keyed[i].entry);
}
} // namespace

bool FolderWalk::NameOrderLess(const Path& a, const Path& b)
{
    return FolderWalkNameOrderLess(String(a.WithoutExtension()), a, String(b.WithoutExtension()), b);
}

void FolderWalk::SortListing(std::vector<Path>& entries, bool sortByName, bool foldersFirst)
{
    if (sortByName)
        FolderWalkSortByName(entries);
    if (foldersFirst)
    {
        std::vector<std::pair<bool, Path>> marked;
        marked.reserve(entries.size());
        for (Path& entry : entries)
        {
            const bool folder = IsFolder(entry);
            marked.emplace_back(folder, std::move(entry));
        }
        std::stable_partition(marked.begin(), marked.end(), [](const auto& item) { return item.first; });
        for (std::size_t i = 0; i < entries.size(); ++i)
            entries[i] = std::move(marked[i].second);
    }
}

void FolderWalk::SortListing(std::vector<ListedPath>& entries, bool sortByName, bool foldersFirst)
{
    if (sortByName)
        FolderWalkSortByName(entries);
    if (foldersFirst)
        std::stable_partition(entries.begin(), entries.end(), [](const ListedPath& entry) { return entry.isDirectory; });
}

bool FolderWalk::GetNextSibling(const Path& path, Path& result, bool sortByName, bool foldersFirst)
{
    return GetSibling(path, result, true, sortByName, foldersFirst);
}

bool FolderWalk::GetPreviousSibling(const Path& path, Path& result, bool sortByName, bool foldersFirst)
{
    return GetSibling(path, result, false, sortByName, foldersFirst);
}

bool FolderWalk::FindNextFile(const Path& start, Path& result, const Path& root, bool sortByName,
                              bool foldersFirst)
{
    return Walker(start, root, true, sortByName, foldersFirst).Run(result);
}

bool FolderWalk::FindPreviousFile(const Path& start, Path& result, const Path& root, bool sortByName,
                                  bool foldersFirst)
{
    return Walker(start, root, false, sortByName, foldersFirst).Run(result);
}

std::string FolderWalk::GetLocationKey(const Path& path)
{
    Path resolved = path.Resolve();
    const std::shared_ptr<Volume> volume = resolved.GetVolume();
    if (volume != nullptr && volume->GetKind() == Volume::KindNative)
    {
        const std::string native = resolved.GetAbsolutePath().ToString().ToStdString();
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(native, error);
        if (!error && canonical.is_absolute())
        {
            std::string text = canonical.lexically_normal().string();
            while (text.size() > 1 && text.back() == '/')
                text.pop_back();
            return text;
        }
    }
    resolved.Normalise(true);
    return EqualityKey(resolved);
}

bool FolderWalk::IsSameOrInside(const Path& inner, const Path& outer)
{
    return IsSameOrInsideKey(GetLocationKey(inner), GetLocationKey(outer));
}
} // namespace vyr
