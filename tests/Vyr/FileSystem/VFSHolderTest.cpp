/*
 * Checks a registry of mounted volumes: what may be mounted, how a path finds its volume, who
 * keeps a volume alive, and when changes are announced. Apart from the last test, the tests build
 * their own registry, mount fakes and compare the events that receivers saw with what the registry
 * holds. Volumes are shared, so one in use outlives its unmounting, while creators and the drive
 * observer are handed over entirely. Announcements follow the order of the changes, and a receiver
 * may use the registry itself or wait for a thread that does.
 */
#include "Vyr/FileSystem/VFSHolder.h"

#include "VolumeTestSupport.h"
#include "Vyr/FileSystem/NativeFS.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using vyr::Path;
using vyr::String;
using vyr::VFSHolder;
using vyr::Volume;
using vyr::test::FakeVolume;

namespace
{
/** Records what the registry announces, in order, as "+name" and "-name". */
class Recorder : public vyr::Trackable
{
  public:
    explicit Recorder(VFSHolder& registry)
    {
        registry.volumeMounted.Connect(this, &Recorder::OnMounted);
        registry.volumeUnmounted.Connect(this, &Recorder::OnUnmounted);
    }
    void OnMounted(Volume* volume) { events.push_back("+" + volume->GetName().ToStdString()); }
    void OnUnmounted(Volume* volume) { events.push_back("-" + volume->GetName().ToStdString()); }

    std::vector<std::string> events;
};

/** Tells when it dies. */
class MortalVolume : public FakeVolume
{
  public:
    MortalVolume(const char* volumeName, bool* died) : FakeVolume(volumeName, KindContainer), died_(died) {}
    ~MortalVolume() override { *died_ = true; }

  private:
    bool* died_;
};

// Claims paths by extension and logs its id when asked to create, and the id with a tilde when
// destroyed, so one log shows both the order of asking and the order of destruction.
class RecordingCreator : public vyr::VolumeCreator
{
  public:
    RecordingCreator(const char* extension, bool gives, std::vector<std::string>* log, const char* id)
        : extension_(extension), gives_(gives), log_(log), id_(id)
    {
    }
    ~RecordingCreator() override { log_->push_back(std::string("~") + id_); }

    bool CanOpen(const Path& path) override { return path.GetExtension() == String(extension_); }
    std::unique_ptr<Volume> CreateVolume(const Path& path, bool) override
    {
        log_->push_back(id_);
        // Plays a creator that claims a path in CanOpen but then cannot open it; the null sends
        // the registry on to the next one.
        if (!gives_)
            return nullptr;
        return std::make_unique<FakeVolume>(path.GetFileName().CStr(), Volume::KindContainer);
    }

  private:
    const char* extension_;
    bool gives_;
    std::vector<std::string>* log_;
    const char* id_;
};

std::string NameOf(const std::shared_ptr<Volume>& volume)
{
    return volume == nullptr ? std::string("(none)") : volume->GetName().ToStdString();
}
} // namespace

TEST(VFSHolder, MountRefusesDuplicateNamesAndInvalidVolumes)
{
    VFSHolder registry;
    Recorder recorder(registry);

    auto first = std::make_shared<FakeVolume>("Bank", Volume::KindContainer);
    auto second = std::make_shared<FakeVolume>("Bank", Volume::KindContainer);
    auto invalid = std::make_shared<FakeVolume>("Broken", Volume::KindContainer);
    invalid->SetStatus(false, "Checksum mismatch");

    EXPECT_TRUE(registry.Mount(first));
    EXPECT_FALSE(registry.Mount(second));
    EXPECT_FALSE(registry.Mount(invalid));
    EXPECT_FALSE(registry.Mount(nullptr));

    EXPECT_EQ(registry.GetVolumeByName("Bank"), first);
    EXPECT_EQ(registry.GetVolumeByName("Broken"), nullptr);
    EXPECT_EQ(registry.GetVolumeByName("bank"), nullptr);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+Bank"}));
    // The local pointer is the sole owner, so Mount has kept no reference to the volume it
    // refused.
    EXPECT_EQ(second.use_count(), 1) << "a refused volume stays the caller's";
    EXPECT_EQ(invalid->GetErrorText().ToStdString(), "Checksum mismatch");
}

TEST(VFSHolder, UnmountAnnouncesWhileTheVolumeLivesThenDeletesIt)
{
    VFSHolder registry;
    bool died = false;
    std::string nameSeen;
    bool aliveDuringSignal = false;
    struct Receiver : vyr::Trackable
    {
        std::string* name;
        bool* alive;
        bool* died;
        void OnUnmounted(Volume* volume)
        {
            *name = volume->GetName().ToStdString();
            *alive = !*died;
        }
    } receiver;
    receiver.name = &nameSeen;
    receiver.alive = &aliveDuringSignal;
    receiver.died = &died;
    registry.volumeUnmounted.Connect(&receiver, &Receiver::OnUnmounted);

    Volume* raw = nullptr;
    {
        // The local pointer goes at the end of this block, which leaves the registry as the sole
        // owner; otherwise Unmount could not delete the volume.
        auto volume = std::make_shared<MortalVolume>("Bank", &died);
        raw = volume.get();
        ASSERT_TRUE(registry.Mount(volume));
    }
    EXPECT_FALSE(died);

    FakeVolume stranger("Stranger", Volume::KindContainer);
    EXPECT_FALSE(registry.Unmount(&stranger));
    EXPECT_TRUE(nameSeen.empty());

    EXPECT_TRUE(registry.Unmount(raw));
    EXPECT_EQ(nameSeen, "Bank");
    EXPECT_TRUE(aliveDuringSignal);
    EXPECT_TRUE(died);
    EXPECT_EQ(registry.GetVolumeByName("Bank"), nullptr);
    // raw now points to a deleted volume, so Unmount may look for the address but not read through
    // it.
    EXPECT_FALSE(registry.Unmount(raw));
}

TEST(VFSHolder, ALookedUpVolumeOutlivesItsUnmounting)
{
    VFSHolder registry;
    bool died = false;
    ASSERT_TRUE(registry.Mount(std::make_shared<MortalVolume>("Bank", &died)));
    // The look-up hands out a share in the volume. Unmount drops the registry's share, and the
    // volume dies with the last one at the reset below.
    std::shared_ptr<Volume> inUse = registry.FindVolume("$Bank/a.wav");
    ASSERT_NE(inUse, nullptr);
    EXPECT_TRUE(registry.Unmount(inUse.get()));
    EXPECT_FALSE(died);
    EXPECT_EQ(inUse->GetName().ToStdString(), "Bank");
    inUse.reset();
    EXPECT_TRUE(died);
}

TEST(VFSHolder, FindVolumeMatchesWholePathComponents)
{
    VFSHolder registry;
    // Doc is mounted before Docs and is a prefix of it, so a match by leading characters would
    // send $Docs/a to Doc.
    const char* names[] = {"Resource", "Doc", "Docs", "Bank"};
    const Volume::Kind kinds[] = {Volume::KindResource, Volume::KindFavorite, Volume::KindFavorite,
                                  Volume::KindContainer};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(registry.Mount(std::make_shared<FakeVolume>(names[i], kinds[i])));
    // The root folder contains the folder of Data and is mounted first, so taking the first match
    // would give / for /Volumes/Data/x; the more specific folder has to win.
    ASSERT_TRUE(registry.Mount(std::make_shared<vyr::NativeFS>("/", Path("/"), Volume::MediaFixedDisk)));
    ASSERT_TRUE(registry.Mount(
        std::make_shared<vyr::NativeFS>("Data", Path("/Volumes/Data"), Volume::MediaFixedDisk)));

    struct Case
    {
        const char* path;
        const char* volume;
    };
    // After the matched part the path must end or go on with a slash. /Volumes/Data2/x shares the
    // text /Volumes/Data but goes on with 2, so it falls back to the root volume, whereas $Bank2/x
    // has no fallback and finds nothing. A relative path such as x/y, whose first part is no
    // volume name, does not fall to the root either.
    const Case cases[] = {
        {"Resource", "Resource"},
        {"$Resource", "Resource"},
        {"$Resource/images/a.png", "Resource"},
        {"$Resourceful/a.png", "(none)"},
        {"/Volumes/Data/x", "Data"},
        {"/Volumes/Data", "Data"},
        {"/Volumes/Data/", "Data"},
        {"$/Volumes/Data/x", "Data"},
        {"/Volumes/Data2/x", "/"},
        {"/Users/x", "/"},
        {"/", "/"},
        {"$Docs/a", "Docs"},
        {"$Doc/a", "Doc"},
        {"$Do/a", "(none)"},
        {"$Bank/x", "Bank"},
        {"$Bank2/x", "(none)"},
        {"$Bank", "Bank"},
        {"Data/x", "Data"},
        {"x/y", "(none)"},
        {"", "(none)"},
        {"$", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameOf(registry.FindVolume(c.path)), c.volume) << c.path;
}

TEST(VFSHolder, CreatorsAreAskedInRegistrationOrder)
{
    std::vector<std::string> log;
    {
        VFSHolder registry;
        // Both .vyf creators claim the path. The first returns null, so the second is asked;
        // legacy is passed over because its extension differs. The CanMount calls must leave no
        // entry in the log, as asking does not create.
        registry.RegisterVolumeCreator(std::make_unique<RecordingCreator>(".vyf", false, &log, "fails"));
        registry.RegisterVolumeCreator(std::make_unique<RecordingCreator>(".vyf", true, &log, "gives"));
        registry.RegisterVolumeCreator(std::make_unique<RecordingCreator>(".dat", true, &log, "legacy"));

        EXPECT_TRUE(registry.CanMount(Path("/x/Bank.vyf")));
        EXPECT_TRUE(registry.CanMount(Path("/x/Old.dat")));
        EXPECT_FALSE(registry.CanMount(Path("/x/song.wav")));

        std::unique_ptr<Volume> volume = registry.CreateVolume(Path("/x/Bank.vyf"), true);
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->GetName().ToStdString(), "Bank.vyf");
        EXPECT_EQ(log, (std::vector<std::string>{"fails", "gives"}));
        EXPECT_EQ(registry.GetVolumeByName("Bank.vyf"), nullptr) << "created, not mounted";
        EXPECT_EQ(registry.CreateVolume(Path("/x/song.wav"), true), nullptr);
        log.clear();
    }
    // The creators die in reverse order of registration. The log is declared outside the block
    // because they still write to it while the registry is being destroyed.
    EXPECT_EQ(log, (std::vector<std::string>{"~legacy", "~gives", "~fails"}));
}

TEST(VFSHolder, DestructionAnnouncesNothingAndStopsTheObserverFirst)
{
    std::vector<std::string> log;
    struct Observer : VFSHolder::DriveObserver
    {
        std::vector<std::string>* log;
        bool* volumeDied;
        // The entry tells whether the volume was already dead; the plain text expected below means
        // that the observer went first.
        ~Observer() override { log->push_back(*volumeDied ? "observer after volumes" : "observer"); }
    };
    bool died = false;
    Recorder* recorder = nullptr;
    {
        VFSHolder registry;
        // Made on the heap so that it outlives the registry: it can then show that no departure is
        // announced, and its own destructor runs with the signals already gone.
        recorder = new Recorder(registry);
        auto observer = std::make_unique<Observer>();
        observer->log = &log;
        observer->volumeDied = &died;
        registry.SetDriveObserver(std::move(observer));
        ASSERT_TRUE(registry.Mount(std::make_shared<MortalVolume>("Bank", &died)));
        // Drops the +Bank from mounting, so that a later entry could come only from the registry's
        // destruction.
        recorder->events.clear();
    }
    EXPECT_TRUE(died);
    EXPECT_EQ(log, (std::vector<std::string>{"observer"}));
    EXPECT_TRUE(recorder->events.empty());
    delete recorder; // after its signals: it must not touch them
}

TEST(VFSHolder, ReceiversMayCallBackIntoTheRegistry)
{
    VFSHolder registry;
    struct Chain : vyr::Trackable
    {
        VFSHolder* registry;
        std::vector<std::string> seen;
        void OnMounted(Volume* volume)
        {
            // Look-ups from a receiver must not deadlock, and see the new volume.
            seen.push_back(NameOf(registry->GetVolumeByName(volume->GetName())));
            // Mounting B here, while A is still being announced, must queue B's announcement
            // instead of making it at once; otherwise recorder could see +B before +A.
            if (volume->GetName() == String("A"))
                registry->Mount(std::make_shared<FakeVolume>("B", Volume::KindContainer));
            if (volume->GetName() == String("B"))
                registry->Unmount(registry->GetVolumeByName("A").get());
        }
    } chain;
    chain.registry = &registry;
    registry.volumeMounted.Connect(&chain, &Chain::OnMounted);
    Recorder recorder(registry);

    // Mount returns after the whole chain has run: the arrival of A mounts B, the arrival of B
    // unmounts A, and both announcements are out before the checks. B alone remains.
    ASSERT_TRUE(registry.Mount(std::make_shared<FakeVolume>("A", Volume::KindContainer)));
    EXPECT_EQ(chain.seen, (std::vector<std::string>{"A", "B"}));
    // Changes made by a receiver are announced after it returns, in the order they happened.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+A", "+B", "-A"}));
    EXPECT_EQ(registry.GetVolumes().size(), 1u);
}

TEST(VFSHolder, AReceiverMayWaitForAnotherThreadThatUsesTheRegistry)
{
    VFSHolder registry;
    Recorder recorder(registry);
    struct Waiter : vyr::Trackable
    {
        VFSHolder* registry;
        std::string seenByHelper;
        void OnMounted(Volume* volume)
        {
            // B is announced to this receiver too; without this return that call would start
            // another helper.
            if (volume->GetName() != String("A"))
                return;
            std::thread helper(
                [this]
                {
                    registry->Mount(std::make_shared<FakeVolume>("B", Volume::KindContainer));
                    seenByHelper = NameOf(registry->GetVolumeByName("A"));
                });
            // The join holds up the announcement until the helper is done. If the registry kept
            // its lock while calling receivers, the helper would wait in Mount for that lock and
            // neither thread could go on.
            helper.join();
        }
    } waiter;
    waiter.registry = &registry;
    registry.volumeMounted.Connect(&waiter, &Waiter::OnMounted);

    ASSERT_TRUE(registry.Mount(std::make_shared<FakeVolume>("A", Volume::KindContainer)));
    EXPECT_EQ(waiter.seenByHelper, "A");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+A", "+B"}));
}

TEST(VFSHolder, ChangesUnderAScopedLockAreAnnouncedOnRelease)
{
    VFSHolder registry;
    Recorder recorder(registry);
    {
        VFSHolder::ScopedLock lock(registry);
        ASSERT_TRUE(registry.Mount(std::make_shared<FakeVolume>("A", Volume::KindContainer)));
        // A is unmounted before its arrival is announced, yet both events are delivered later and
        // do not cancel out. Something must keep A alive until then, because Recorder reads its
        // name.
        ASSERT_TRUE(registry.Unmount(registry.GetVolumeByName("A").get()));
        ASSERT_TRUE(registry.Mount(std::make_shared<FakeVolume>("B", Volume::KindContainer)));
        EXPECT_TRUE(recorder.events.empty());
    }
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"+A", "-A", "+B"}));
    {
        VFSHolder::ScopedSignalLock signalLock(registry);
        ASSERT_TRUE(registry.Mount(std::make_shared<FakeVolume>("C", Volume::KindContainer)));
    }
    EXPECT_EQ(recorder.events.back(), "+C");
}

// Loader threads mount and unmount while others look up: every announcement arrives once, a volume's
// arrival before its departure, and what the receivers saw matches what the registry holds.
TEST(VFSHolder, ConcurrentMountsAreAnnouncedInRegistryOrder)
{
    VFSHolder registry;
    struct Tracker : vyr::Trackable
    {
        std::mutex mutex;
        // Arrivals minus departures for a name. In the right order it switches between 0 and 1:
        // two arrivals in a row give 2, a departure ahead of its arrival gives -1, and both count
        // as faults.
        std::map<std::string, int> live;
        std::atomic<int> faults{0};
        void OnMounted(Volume* volume)
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (++live[volume->GetName().ToStdString()] != 1)
                ++faults;
        }
        void OnUnmounted(Volume* volume)
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (--live[volume->GetName().ToStdString()] != 0)
                ++faults;
        }
    } tracker;
    registry.volumeMounted.Connect(&tracker, &Tracker::OnMounted);
    registry.volumeUnmounted.Connect(&tracker, &Tracker::OnUnmounted);

    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&registry, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // Names shared between threads, so that mounts race for them and unmounts race too.
                    const std::string name = "Bank" + std::to_string((round + t) % 5);
                    // Mount returns false when another thread holds the name, and Unmount when
                    // another was faster. Both are expected, so the results are ignored. For
                    // example, thread 0 in round 3 and thread 1 in round 2 both use Bank3.
                    registry.Mount(std::make_shared<FakeVolume>(name.c_str(), Volume::KindContainer));
                    if (std::shared_ptr<Volume> found = registry.FindVolume(String("$" + name + "/x")))
                        registry.Unmount(found.get());
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(tracker.faults.load(), 0);
    int liveCount = 0;
    for (const auto& [name, count] : tracker.live)
    {
        EXPECT_EQ(count, registry.GetVolumeByName(String(name)) != nullptr ? 1 : 0) << name;
        liveCount += count;
    }
    // The sum catches a volume that was mounted but not announced: it has no entry in live, so the
    // loop above would pass over it.
    EXPECT_EQ(static_cast<size_t>(liveCount), registry.GetVolumes().size());
}

TEST(VFSHolder, GetInstanceIsOneRegistry)
{
    VFSHolder* registry = VFSHolder::GetInstance();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(VFSHolder::GetInstance(), registry);
}
