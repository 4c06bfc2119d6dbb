// The volume tree over the real registry: groups and their titles, rows following mounts and unmounts
// (also from another thread), the in-use refusal, favourite places from drops, and the start folders that
// a bank's manifest names.
#include "Vyr/UI/FileBrowser/FileBrowserTestSupport.h"

#include "Vyr/FileSystem/FavouriteVolume.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"
#include "Vyr/UI/FileBrowser/VolumeTreeItems.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vyr
{
namespace
{
using test::FileBrowserPumpFor;
using test::FileBrowserPumpUntil;
using test::FileBrowserSandbox;

// Lists the direct children only, in the order the tree shows them.
std::vector<std::string> VolumeTreeRowNames(const juce::TreeViewItem& item)
{
    std::vector<std::string> names;
    for (int i = 0; i < item.getNumSubItems(); ++i)
        names.push_back(item.getSubItem(i)->getUniqueName().toStdString());
    return names;
}

/** Mounts a native volume of a name; unmounted with the holder. */
struct VolumeTreeDisk
{
    // The disk's path need not exist, as these tests look only at the registry and the rows, never
    // at the volume's content.
    explicit VolumeTreeDisk(const char* name, Volume::MediaType media = Volume::MediaFixedDisk)
        : volume(std::make_shared<NativeFS>(String(name), Path("/nonexistent-vyr-disk"), media))
    {
        VFSHolder::GetInstance()->Mount(volume);
    }
    // The registry is shared by the whole process, so a volume left mounted would turn up in the
    // trees of later tests.
    ~VolumeTreeDisk() { VFSHolder::GetInstance()->Unmount(volume.get()); }
    std::shared_ptr<Volume> volume;
};

// Gives names.size() for a missing name. Callers compare with rows.size(): equal means absent,
// less means present.
ptrdiff_t VolumeTreeIndexOf(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) - names.begin();
}

TEST(VolumeTreeGroups, SeveralKindsGetTitledGroupsAndOneKindFlatRows)
{
    FileBrowserSandbox sandbox;
    // The groups follow the order of the kinds as passed, 1 then 0 then 2, and not their numeric
    // order.
    VolumeTree groups({1, 0, 2}, false, true, {});
    EXPECT_EQ(VolumeTreeRowNames(*groups.getRootItem()), (std::vector<std::string>{"Places", "Devices", "Soundbanks"}));
    EXPECT_EQ(groups.getIndentSize(), 15);

    // With a single kind the root is the volume group itself, so its rows sit at the top level and
    // need no indent.
    VolumeTree flat({0}, false, true, {});
    auto* root = dynamic_cast<VolumeGroupItem*>(flat.getRootItem());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetTitle(), "Volumes");
    EXPECT_EQ(flat.getIndentSize(), 0);
    const std::vector<std::string> rows = VolumeTreeRowNames(*root);
    EXPECT_NE(VolumeTreeIndexOf(rows, sandbox.GetNative()->GetName().ToStdString()), ptrdiff_t(rows.size()));

    // Without any kind there is no root item at all, so code that takes the root must allow for
    // null.
    VolumeTree none({}, false, true, {});
    EXPECT_EQ(none.getRootItem(), nullptr);
    // Kinds above and below the known range share one fallback title.
    EXPECT_EQ(VolumeTree::GroupTitle(3), "Other");
    EXPECT_EQ(VolumeTree::GroupTitle(-1), "Other");
}

TEST(VolumeTreeGroups, MountsInsertInNaturalOrderAndHiddenNamesNeverShow)
{
    juce::MessageManager::getInstance(); // the groups' updates are posted to it
    VolumeTree tree({0}, false, true, {String("VT Hidden")});
    auto* group = dynamic_cast<VolumeGroupItem*>(tree.getRootItem());
    ASSERT_NE(group, nullptr);
    {
        VolumeTreeDisk ten("VT Disk 10");
        VolumeTreeDisk hidden("VT Hidden");
        // Lets the row of "VT Disk 10" appear before "VT Disk 2" is mounted. The second row must
        // then be inserted ahead of an existing one, where a plain text comparison would put "10"
        // before "2".
        FileBrowserPumpFor(std::chrono::milliseconds(20));
        VolumeTreeDisk two("VT Disk 2");
        FileBrowserPumpFor(std::chrono::milliseconds(20));
        const std::vector<std::string> rows = VolumeTreeRowNames(*group);
        EXPECT_LT(VolumeTreeIndexOf(rows, "VT Disk 2"), VolumeTreeIndexOf(rows, "VT Disk 10"));
        // Needed beside the check above, which would also hold if "VT Disk 10" were missing, since
        // its index would then be rows.size().
        EXPECT_LT(VolumeTreeIndexOf(rows, "VT Disk 10"), ptrdiff_t(rows.size()));
        EXPECT_EQ(VolumeTreeIndexOf(rows, "VT Hidden"), ptrdiff_t(rows.size()));
    }
    // The three disks were unmounted at the end of the block. Mounting the hidden name again shows
    // that the filter still applies to later mounts, and the same pump lets the old rows go.
    VolumeTreeDisk again("VT Hidden");
    FileBrowserPumpFor(std::chrono::milliseconds(20));
    const std::vector<std::string> rows = VolumeTreeRowNames(*group);
    EXPECT_EQ(VolumeTreeIndexOf(rows, "VT Hidden"), ptrdiff_t(rows.size()));
    EXPECT_EQ(VolumeTreeIndexOf(rows, "VT Disk 2"), ptrdiff_t(rows.size()));
}

TEST(VolumeTreeRows, UnmountFromAnotherThreadStopsPaintingAtOnce)
{
    juce::MessageManager::getInstance(); // the groups' updates are posted to it
    VolumeTree tree({0}, false, true, {});
    auto* group = dynamic_cast<VolumeGroupItem*>(tree.getRootItem());
    auto disk = std::make_shared<NativeFS>(String("VT Threaded"), Path("/nonexistent-vyr-disk"),
                                           Volume::MediaFixedDisk);
    VFSHolder::GetInstance()->Mount(disk);
    FileBrowserPumpFor(std::chrono::milliseconds(20));
    // The row is looked up while it still has its name, because a row whose volume is gone answers
    // with an empty one.
    VolumeItem* row = nullptr;
    for (int i = 0; i < group->getNumSubItems(); ++i)
    {
        if (group->getSubItem(i)->getUniqueName() == "VT Threaded")
            row = dynamic_cast<VolumeItem*>(group->getSubItem(i));
    }
    ASSERT_NE(row, nullptr);
    Volume* raw = disk.get();
    // Drops the test's own reference so that it does not keep the volume alive during the unmount.
    // From here the raw pointer only tells the registry which volume to remove.
    disk.reset();
    std::thread unmounter([raw] { VFSHolder::GetInstance()->Unmount(raw); });
    // Painting goes on on this thread while the other one unmounts.
    for (int i = 0; i < 200; ++i)
    {
        // Each pass paints into a fresh image, and what it shows is not checked: depending on
        // timing, the volume may be there or already gone.
        juce::Image image(juce::Image::ARGB, 100, 16, true);
        juce::Graphics g(image);
        row->paintItem(g, 100, 16);
    }
    // After the join the unmount is complete, so the checks below no longer depend on timing. The
    // message loop has not run since, so the group has not yet dropped the row and the pointer can
    // still be used.
    unmounter.join();
    EXPECT_EQ(row->GetVolume(), nullptr);
    EXPECT_TRUE(row->getUniqueName().isEmpty());
    juce::Image image(juce::Image::ARGB, 100, 16, true);
    {
        juce::Graphics g(image);
        row->paintItem(g, 100, 16);
    }
    // A single pixel that is not transparent, anywhere in the 100 by 16 image, counts as painted.
    bool painted = false;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 16; ++y)
            painted = painted || image.getPixelAt(x, y).getAlpha() != 0;
    EXPECT_FALSE(painted);
    // Only now does the message loop run and the group update. The lambda also looks for an empty
    // name, since a detached row left in the group would show up as that. The row pointer must not
    // be used after this.
    EXPECT_TRUE(FileBrowserPumpUntil(
        [group]
        {
            const std::vector<std::string> rows = VolumeTreeRowNames(*group);
            return std::find(rows.begin(), rows.end(), "VT Threaded") == rows.end() &&
                   std::find(rows.begin(), rows.end(), "") == rows.end();
        }));
}

// Finds the row that holds a volume, or gives null when the tree has no group of that kind or the
// group has no such row.
VolumeItem* VolumeTreeRowOf(VolumeTree& tree, int kind, const Volume* volume)
{
    VolumeGroupItem* group = tree.GetGroupItem(kind);
    if (group == nullptr)
        return nullptr;
    group->setOpen(true);
    // Brings the rows up to date directly, so callers need not pump the message loop after a
    // mount.
    group->UpdateNowIfNeeded();
    for (int i = 0; i < group->getNumSubItems(); ++i)
    {
        auto* row = dynamic_cast<VolumeItem*>(group->getSubItem(i));
        // Compares the volume itself and not the row's name, which may differ from the volume's:
        // "Busy.vyf" is called "Busy" in the messages below.
        if (row != nullptr && row->Holds(volume))
            return row;
    }
    return nullptr;
}

TEST(VolumeTreeRows, AVolumeInUseIsNeitherEjectedNorRemoved)
{
    FileBrowserSandbox sandbox;
    const juce::File bank = sandbox.WriteBank("Busy.vyf");
    ASSERT_TRUE(Path(bank.getFullPathName().toRawUTF8()).Mount(true));
    sandbox.Track("Busy.vyf");
    sandbox.MakeFolder("place");
    auto favourite = std::make_shared<Favorite>(String("VT Place"), sandbox.PathOf("place"));
    ASSERT_TRUE(VFSHolder::GetInstance()->Mount(favourite));
    sandbox.Track("VT Place");

    VolumeTree tree({1, 0, 2}, false, true, {});
    const std::shared_ptr<Volume> busy = VFSHolder::GetInstance()->GetVolumeByName("Busy.vyf");
    VolumeItem* bankRow = VolumeTreeRowOf(tree, 2, busy.get());
    VolumeItem* placeRow = VolumeTreeRowOf(tree, 1, favourite.get());
    ASSERT_NE(bankRow, nullptr);
    ASSERT_NE(placeRow, nullptr);
    EXPECT_TRUE(bankRow->IsEjectable());
    EXPECT_FALSE(placeRow->IsEjectable());

    // Raising the count by hand stands for a user of the volume. Each increment needs its
    // decrement below, or the later unmount would be refused too.
    busy->IncrementUseCount();
    favourite->IncrementUseCount();
    // A refusal comes back as the message text, and an empty string means success. The lookups
    // that follow show that a refused volume stays in the registry.
    EXPECT_STREQ(bankRow->TryUnmount().CStr(), "Cannot unmount the volume Busy: in use");
    EXPECT_STREQ(placeRow->TryUnmount().CStr(), "Cannot unmount the volume VT Place: in use");
    EXPECT_NE(VFSHolder::GetInstance()->GetVolumeByName("Busy.vyf"), nullptr);
    EXPECT_NE(VFSHolder::GetInstance()->GetVolumeByName("VT Place"), nullptr);

    busy->DecrementUseCount();
    favourite->DecrementUseCount();
    auto menuTexts = [](const juce::PopupMenu& menu)
    {
        std::vector<std::string> texts;
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            texts.push_back(it.getItem().text.toStdString());
        return texts;
    };
    // The menus are read with the volumes no longer in use. The favourite's entry removes the
    // place, while the bank's menu offers the integrity check alone, although its row is
    // ejectable.
    EXPECT_EQ(menuTexts(placeRow->BuildMenu()), (std::vector<std::string>{"Remove from Favorite Places"}));
    EXPECT_EQ(menuTexts(bankRow->BuildMenu()), (std::vector<std::string>{"Verify soundbank integrity"}));
    EXPECT_TRUE(placeRow->TryUnmount().IsEmpty());
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("VT Place"), nullptr);
}

TEST(VolumeTreeDrops, OnlyTheFirstDroppedFolderBecomesAFavourite)
{
    FileBrowserSandbox sandbox;
    sandbox.MakeFolder("VT First");
    sandbox.MakeFolder("VT Second");
    sandbox.WriteFile("VT File");
    sandbox.Track("VT First");
    sandbox.Track("VT Second");
    VolumeTree tree({1}, false, true, {});
    const juce::String first = sandbox.Child("VT First").getFullPathName();
    const juce::String second = sandbox.Child("VT Second").getFullPathName();
    const juce::String file = sandbox.Child("VT File").getFullPathName();

    // The first entry decides: a plain file in front makes the whole drag uninteresting, even with
    // a folder behind it.
    EXPECT_FALSE(tree.isInterestedInFileDrag({file, first}));
    tree.fileDragEnter({file}, 0, 0);
    EXPECT_FALSE(tree.IsDragHovering());
    // A drop is sent although the drag was refused, so filesDropped has to check the list again by
    // itself. Neither the file nor the folder after it gets mounted.
    tree.filesDropped({file, first}, 0, 0);
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("VT File"), nullptr);
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("VT First"), nullptr);

    EXPECT_TRUE(tree.isInterestedInFileDrag({first, second, file}));
    tree.fileDragEnter({first, second, file}, 0, 0);
    EXPECT_TRUE(tree.IsDragHovering());
    tree.filesDropped({first, second, file}, 0, 0);
    // The drop must also end the hover state, as no separate exit call is made here.
    EXPECT_FALSE(tree.IsDragHovering());
    const std::shared_ptr<Volume> added = VFSHolder::GetInstance()->GetVolumeByName("VT First");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetKind(), Volume::KindFavorite);
    EXPECT_TRUE(added->IsFavorite());
    // The second folder is valid too but is ignored, because one drop adds at most one place.
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("VT Second"), nullptr);
}

TEST(VolumeTreeDrops, InternalDragTextsAreCheckedBeforeUse)
{
    FileBrowserSandbox sandbox;
    sandbox.MakeFolder("VT Dragged");
    sandbox.WriteFile("VT Plain");
    sandbox.Track("VT Dragged");
    VolumeTree tree({1}, false, true, {});
    // Wraps a text as JUCE passes it in an internal drag, with the tree itself as the source
    // component.
    auto details = [&tree](const juce::String& text)
    { return juce::DragAndDropTarget::SourceDetails(juce::var(text), &tree, {}); };
    const juce::String folderPath = sandbox.Child("VT Dragged").getFullPathName();
    // The accepted form is "vyr::Path ", with its space, followed by an existing folder. The bad
    // texts break it one way each: no text, no space, no path, another prefix, a missing folder,
    // and a file instead of a folder.
    for (const juce::String& bad : {juce::String(), juce::String("vyr::Path"), juce::String("vyr::Path "),
                                    juce::String("garbage ") + folderPath, juce::String("vyr::Path /no/such/folder"),
                                    "vyr::Path " + sandbox.Child("VT Plain").getFullPathName()})
    {
        EXPECT_FALSE(tree.isInterestedInDragSource(details(bad))) << bad;
        // Dropped in spite of the refusal, so itemDropped must cope with the same bad texts on its
        // own.
        tree.itemDropped(details(bad));
    }
    EXPECT_EQ(VFSHolder::GetInstance()->GetVolumeByName("VT Plain"), nullptr);
    EXPECT_TRUE(tree.isInterestedInDragSource(details("vyr::Path " + folderPath)));
    tree.itemDropped(details("vyr::Path " + folderPath));
    EXPECT_NE(VFSHolder::GetInstance()->GetVolumeByName("VT Dragged"), nullptr);
}

TEST(VolumeTreeStart, ManifestFoldersDecideWhereABankStarts)
{
    FileBrowserSandbox sandbox;
    struct StartCase
    {
        const char* sounds;
        bool multi;
        const char* expected;
    };
    // Instruments and Loops together leave the start at the bank's root, while either one alone
    // leads to its folder. With multi set the Multis folder wins over both, and without it a
    // Multis entry has no effect, as the last case shows.
    const StartCase cases[] = {
        {"<Instruments>Inst</Instruments><Loops>Loops</Loops>", false, "$Start0.vyf"},
        {"<Loops>Loops</Loops>", false, "$Start1.vyf/Loops"},
        {"<Instruments>Inst</Instruments>", false, "$Start2.vyf/Inst"},
        {"<Instruments>Inst</Instruments><Loops>Loops</Loops><Multis>Multis</Multis>", true, "$Start3.vyf/Multis"},
        {"<Multis>Multis</Multis>", false, "$Start4.vyf"},
    };
    int index = 0;
    for (const StartCase& c : cases)
    {
        // The number in the name is the case's position in the table, and the expected paths
        // contain it, so a case that is moved or inserted needs its path renumbered.
        const std::string name = "Start" + std::to_string(index++) + ".vyf";
        const std::string xml = std::string("<Manifest><Sounds>") + c.sounds + "</Sounds></Manifest>";
        // The only sound file listed is under Loops, yet other cases expect Inst or Multis: the
        // start folder follows the manifest's text, not the files listed here.
        const juce::File bank = sandbox.WriteBank(name.c_str(), {{"Loops/a.wav", "a"},
                                                                 {".__manifest__.", test::ManifestBytes(xml)}});
        ASSERT_TRUE(Path(bank.getFullPathName().toRawUTF8()).Mount(true));
        sandbox.Track(String(name.c_str()));
        const std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(String(name.c_str()));
        EXPECT_EQ(VolumeTree::StartFolderOf(*volume, c.multi).ToString().ToStdString(), c.expected) << name;
    }
}
} // namespace
} // namespace vyr
