/*
 * Runs disk discovery against a mount table that the tests write into a temporary folder, with
 * real folders as mount points. A test writes the table, attaches a recorder to a fresh registry
 * and installs the discovery; after that a rescan, or the watcher thread, compares the table with
 * the registry and mounts or unmounts disks. Results are read from the registry's volume list and
 * from the recorded announcements. The recorder must be attached before the discovery is
 * installed, since installing already mounts the first volumes.
 */
#include "Vyr/FileSystem/DiskDiscovery.h"
#include "Vyr/FileSystem/MountTableSource.h"

#include "Vyr/FileSystem/VolumeTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <unistd.h>

namespace vyr
{
namespace
{
using namespace std::chrono_literals;
using Names = std::vector<std::string>;

/** Records the announcements of a registry; they may come from the watcher thread. */
class Announcements
{
  public:
    // The registry is kept by plain pointer and nothing here disconnects, so lifetimes matter: the
    // tests keep the registry local and this recorder in the fixture, which dies later.
    void Attach(VFSHolder& registry)
    {
        registry_ = &registry;
        registry.volumeMounted.Connect(this, &Announcements::OnMounted);
        registry.volumeUnmounted.Connect(this, &Announcements::OnUnmounted);
    }

    /** Mounted and unmounted names since the last call, each in announcement order. */
    std::pair<Names, Names> Take()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        std::pair<Names, Names> taken{std::move(mounted_), std::move(unmounted_)};
        mounted_.clear();
        unmounted_.clear();
        return taken;
    }

    bool WaitForMount(const std::string& name)
    {
        // The predicate is tested before the first wait, so a mount that came earlier counts too,
        // unless Take has already removed it.
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(
            guard, 30s, [&] { return std::find(mounted_.begin(), mounted_.end(), name) != mounted_.end(); });
    }

    /** Makes the announcement of a volume named name check whether another thread can use the registry
        while a receiver runs. */
    void CheckRegistryDuringMountOf(const std::string& name) { checkedName_ = name; }

    /** After the checked announcement: whether the other thread got through, and from which thread the
        announcement came. Waits for the other thread to finish, so the registry may die afterwards. */
    std::pair<bool, std::thread::id> TakeCheck()
    {
        std::future<bool> check;
        std::pair<bool, std::thread::id> result;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            check = std::move(check_);
            result = {checkPassed_, announcingThread_};
        }
        // The future is empty when no check ran, or when OnMounted already collected its result
        // with get(); only a check that timed out is left to wait for.
        if (check.valid())
            check.wait();
        return result;
    }

  private:
    void OnMounted(Volume* volume)
    {
        if (volume->GetName() == checkedName_ && registry_ != nullptr)
        {
            // A receiver that waits for another thread which needs the registry, as one that waits for
            // the message thread would: this deadlocks if announcing blocks the registry's other users.
            std::future<bool> check =
                std::async(std::launch::async, [this] { return registry_->GetVolumeByName("/") != nullptr; });
            // The time limit turns a deadlock into a failed check: get() runs only once the result
            // is ready, and otherwise passed is false after ten seconds.
            const bool passed = check.wait_for(10s) == std::future_status::ready && check.get();
            const std::lock_guard<std::mutex> guard(lock_);
            checkPassed_ = passed;
            announcingThread_ = std::this_thread::get_id();
            // Kept, not destroyed here: destroying a future that has not finished would wait for it.
            check_ = std::move(check);
        }
        // The name is recorded after the check has stored its result, so a test woken by
        // WaitForMount finds the result ready. The inner guard is already released here; the mutex
        // is not recursive.
        const std::lock_guard<std::mutex> guard(lock_);
        mounted_.push_back(volume->GetName().ToStdString());
        changed_.notify_all();
    }
    void OnUnmounted(Volume* volume)
    {
        const std::lock_guard<std::mutex> guard(lock_);
        unmounted_.push_back(volume->GetName().ToStdString());
        changed_.notify_all();
    }

    VFSHolder* registry_ = nullptr;
    std::string checkedName_;
    std::future<bool> check_;
    bool checkPassed_ = false;
    std::thread::id announcingThread_;
    // Guards the two name lists and the results of the check, which the watcher thread writes and
    // the test thread reads.
    std::mutex lock_;
    std::condition_variable changed_;
    Names mounted_;
    Names unmounted_;
};

class DiskDiscoveryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* disk : {"A", "B", "Fav", ".hidden", "Disc"})
            ASSERT_TRUE(folder.Child("media/ann").getChildFile(disk).createDirectory().wasOk());
        // An ordinary file plays the root device, so that a label link can resolve to it.
        rootDevice = folder.Child("dev/sda1");
        ASSERT_TRUE(rootDevice.create().wasOk());
    }

    /** Writes a mount table that holds "/" (unless left out) and the named disks under media/ann. */
    void WriteTable(const Names& disks, bool withRoot = true, const char* type = "vfat")
    {
        // The lines follow the mountinfo format. All disk lines share one device and ID; the disks
        // differ only by mount point, whose last part becomes the volume name.
        std::string text;
        if (withRoot)
            text += "22 1 8:1 / / rw shared:1 - ext4 " + rootDevice.getFullPathName().toStdString() + " rw\n";
        for (const std::string& disk : disks)
            text += "61 22 8:17 / " + Folder(disk) + " rw shared:5 - " + type + " /dev/sdb1 rw\n";
        ASSERT_TRUE(table.replaceWithText(juce::String::fromUTF8(text.c_str())));
    }

    std::string Folder(const std::string& disk) const
    {
        return folder.Child("media/ann")
            .getChildFile(juce::String::fromUTF8(disk.c_str()))
            .getFullPathName()
            .toStdString();
    }

    // With watch off, the table is read only when a test installs or rescans, which makes each
    // step predictable. With it on, the short tick keeps the wait for the watcher small.
    DiskDiscovery::Settings Settings(bool watch, std::chrono::milliseconds tick = 5ms) const
    {
        DiskDiscovery::Settings settings;
        settings.source = std::make_shared<MountTableFile>(table.getFullPathName().toStdString(), false);
        settings.candidateRoots = {folder.Child("media/ann").getFullPathName().toStdString()};
        settings.labelFolder = folder.Child("by-label").getFullPathName().toStdString();
        settings.tick = tick;
        settings.watch = watch;
        return settings;
    }

    Names VolumeNames(const VFSHolder& registry) const
    {
        Names names;
        for (const std::shared_ptr<Volume>& volume : registry.GetVolumes())
            names.push_back(volume->GetName().ToStdString());
        return names;
    }

    test::TempFolder folder;
    juce::File table = folder.Child("mountinfo");
    juce::File rootDevice;
    Announcements announcements;
};
} // namespace

TEST_F(DiskDiscoveryTest, StartMountsRootAndTheDisksOfTheTable)
{
    const juce::File labels = folder.Child("by-label");
    ASSERT_TRUE(labels.createDirectory().wasOk());
    // Labels escape a space as \x20 in the link's name; the display name expected below is the
    // decoded one.
    ASSERT_TRUE(rootDevice.createSymbolicLink(labels.getChildFile("System\\x20Disk"), true));

    // The folder of "Missing" does not exist; ".hidden" is hidden.
    WriteTable({"A", ".hidden", "Missing"});
    std::string text =
        table.loadFileAsString().toStdString() + "70 22 11:0 / " + Folder("Disc") + " ro - udf /dev/sr0 ro\n";
    ASSERT_TRUE(table.replaceWithText(juce::String::fromUTF8(text.c_str())));

    VFSHolder registry;
    announcements.Attach(registry);
    DiskDiscovery::Install(registry, Settings(false));

    EXPECT_EQ(VolumeNames(registry), Names({"/", "A", "Disc"}));
    const std::shared_ptr<Volume> root = registry.GetVolumeByName("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetKind(), Volume::KindNative);
    EXPECT_EQ(root->GetMediaType(), Volume::MediaFixedDisk);
    EXPECT_EQ(test::Text(root->GetRootPath()), "/");
    EXPECT_EQ(root->GetDisplayName(), "System Disk");

    const std::shared_ptr<Volume> disk = registry.GetVolumeByName("A");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(test::Text(disk->GetRootPath()), Folder("A"));
    EXPECT_EQ(disk->GetMediaType(), Volume::MediaFixedDisk);
    EXPECT_EQ(registry.GetVolumeByName("Disc")->GetMediaType(), Volume::MediaOpticalDisc);
    // The path lies under "/" as well; the volume with the deeper root wins.
    EXPECT_EQ(registry.FindVolume(String(Folder("A") + "/x.wav")), disk);
    EXPECT_EQ(announcements.Take().first, Names({"/", "A", "Disc"}));
}

TEST_F(DiskDiscoveryTest, EachChangeMountsAndUnmountsEachDiskOnce)
{
    WriteTable({"A"});
    VFSHolder registry;
    announcements.Attach(registry);
    DiskDiscovery::Install(registry, Settings(false));
    EXPECT_EQ(announcements.Take(), std::make_pair(Names({"/", "A"}), Names()));

    // Each row starts from the volumes the row before it left, so the order matters. For example,
    // A and B are mounted when the third row's table lists only B, so A is unmounted. A table
    // without a root line does not unmount "/", and an unreadable table changes nothing, where an
    // empty one would unmount the disks.
    const struct
    {
        const char* what;
        Names disks;
        bool withRoot;
        bool readable;
        Names mounted;
        Names unmounted;
        Names after;
    } steps[] = {
        {"a disk arrives", {"A", "B"}, true, true, {"B"}, {}, {"/", "A", "B"}},
        {"the same table again", {"A", "B"}, true, true, {}, {}, {"/", "A", "B"}},
        {"a disk leaves", {"B"}, true, true, {}, {"A"}, {"/", "B"}},
        {"a table without the root", {"B"}, false, true, {}, {}, {"/", "B"}},
        {"every disk leaves", {}, true, true, {}, {"B"}, {"/"}},
        {"an unreadable table", {"A"}, true, false, {}, {}, {"/"}},
        {"a disk comes back", {"A"}, true, true, {"A"}, {}, {"/", "A"}},
        {"one leaves as another arrives", {"B"}, true, true, {"B"}, {"A"}, {"/", "B"}},
    };
    for (const auto& step : steps)
    {
        WriteTable(step.disks, step.withRoot);
        if (!step.readable)
        {
            ASSERT_TRUE(table.deleteFile());
        }
        registry.RescanNativeVolumes();
        EXPECT_EQ(announcements.Take(), std::make_pair(step.mounted, step.unmounted)) << step.what;
        EXPECT_EQ(VolumeNames(registry), step.after) << step.what;
    }
}

TEST_F(DiskDiscoveryTest, VolumesOfOtherKindsKeepTheirNames)
{
    WriteTable({"Fav"});
    VFSHolder registry;
    auto favourite = std::make_shared<test::FakeVolume>("Fav", Volume::KindFavorite, "/somewhere");
    auto bank = std::make_shared<test::FakeVolume>("Bank", Volume::KindContainer, "/x/bank.vyf");
    ASSERT_TRUE(registry.Mount(favourite));
    ASSERT_TRUE(registry.Mount(bank));
    // Built directly rather than installed, so the test can rescan by hand. It works on the
    // registry and is declared after it, so it is destroyed first.
    auto discovery = std::make_unique<DiskDiscovery>(registry, Settings(false));
    discovery->Start();

    EXPECT_EQ(registry.GetVolumeByName("Fav"), favourite);
    // The names come back sorted, not in mount order: Fav was mounted before Bank, and "/" last.
    EXPECT_EQ(VolumeNames(registry), Names({"/", "Bank", "Fav"}));

    WriteTable({});
    // The table no longer lists a Fav disk, but the volume of that name is a favourite and must
    // not be unmounted for it.
    discovery->Rescan();
    EXPECT_EQ(VolumeNames(registry), Names({"/", "Bank", "Fav"}));

    ASSERT_TRUE(registry.Unmount(favourite.get()));
    WriteTable({"Fav"});
    // With the name free again, the disk that was held back can be mounted.
    discovery->Rescan();
    const std::shared_ptr<Volume> disk = registry.GetVolumeByName("Fav");
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->GetKind(), Volume::KindNative);
}

TEST_F(DiskDiscoveryTest, TheWatcherAnnouncesChangesWithoutHoldingTheRegistryLock)
{
    WriteTable({"A"});
    VFSHolder registry;
    announcements.Attach(registry);
    DiskDiscovery::Install(registry, Settings(true));
    ASSERT_EQ(announcements.Take().first, Names({"/", "A"}));

    // Must be set before the table changes, as the watcher may announce B a few milliseconds
    // later.
    announcements.CheckRegistryDuringMountOf("B");
    WriteTable({"A", "B"});
    ASSERT_TRUE(announcements.WaitForMount("B"));
    // Also waits for the helper thread, which uses the registry that dies at the end of this test.
    const auto [registryUsable, announcingThread] = announcements.TakeCheck();
    EXPECT_TRUE(registryUsable);
    EXPECT_NE(announcingThread, std::this_thread::get_id());
    EXPECT_NE(registry.GetVolumeByName("B"), nullptr);
}

TEST_F(DiskDiscoveryTest, DestroyingTheRegistryStopsTheWatcherPromptly)
{
    WriteTable({"A"});
    // Ticks far longer than the test may wait: stopping must not wait for one to pass.
    DiskDiscovery::Settings fromFile = Settings(true, 60s);
    DiskDiscovery::Settings fromKernel = DiskDiscovery::DefaultSettings();
    fromKernel.candidateRoots.clear();
    fromKernel.tick = 60s;
    for (DiskDiscovery::Settings* settings : {&fromFile, &fromKernel})
    {
        auto registry = std::make_unique<VFSHolder>();
        DiskDiscovery::Install(*registry, *settings);
        ASSERT_NE(registry->GetDriveObserver(), nullptr);
        ASSERT_NE(registry->GetVolumeByName("/"), nullptr);
        std::this_thread::sleep_for(20ms); // let the watcher settle into its wait
        // Runs on another thread so that the test can put a limit on the destructor, which has to
        // end the watcher's wait early.
        auto destroyed = std::async(std::launch::async, [&registry] { registry.reset(); });
        EXPECT_EQ(destroyed.wait_for(10s), std::future_status::ready);
    }
}

TEST(MountTableFileTest, ReadsTheKernelTableAndOffersItForPolling)
{
    MountTableFile kernel(MountTableFile::kProcessMountTable, true);
    const std::optional<std::string> text = kernel.Read();
    ASSERT_TRUE(text.has_value());
    // The table is that of the machine running the test, so only the root mount can be assumed.
    EXPECT_NE(MountTable::FindMount(MountTable::Parse(*text), "/"), nullptr);
    EXPECT_GE(kernel.GetChangeDescriptor(), 0);

    MountTableFile missing("/nonexistent/mountinfo", true);
    EXPECT_FALSE(missing.Read().has_value());
    EXPECT_EQ(missing.GetChangeDescriptor(), -1);
}
} // namespace vyr
