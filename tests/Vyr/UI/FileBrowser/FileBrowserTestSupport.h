#pragma once

// Shared by the file browser's headless tests: a temporary native folder mounted as its own volume, the
// version-2 bank creator, and the message loop's single step.

#include "BankBuilder/BankBuilder.h"

#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/Path.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/FileSystem/VyrFS2Volume.h"
#include "Vyr/UI/FileBrowser/FileBrowser.h"
#include "Vyr/UI/FileBrowser/VolumeTree.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The Linux message loop's single step (modal loops are off, so runDispatchLoopUntil is absent).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace vyr::test
{
inline bool FileBrowserPumpUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    // The run loop exists only once the message manager does (this thread becomes the message thread).
    juce::MessageManager::getInstance();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

inline void FileBrowserPumpFor(std::chrono::milliseconds duration)
{
    FileBrowserPumpUntil([] { return false; }, duration);
}

/** Selects the row of the volume tree's search group with this text ("Instruments", "Loops" ...), as a
    click does; false when the tree shows no such row. */
inline bool ChooseTreeSearch(FileBrowser& browser, const juce::String& name)
{
    juce::TreeViewItem* root = browser.GetVolumeTree()->getRootItem();
    if (root == nullptr)
        return false;
    root->setOpen(true);
    juce::TreeViewItem* group = root->getSubItem(0);
    if (group == nullptr || group->getUniqueName() != "SearchGroupItem")
        return false;
    group->setOpen(true);
    for (int i = 0; i < group->getNumSubItems(); ++i)
        if (juce::TreeViewItem* item = group->getSubItem(i); item->getUniqueName() == name)
        {
            item->setSelected(true, true);
            return true;
        }
    return false;
}

inline void FileBrowserRegisterBankCreator()
{
    static const bool registered = []
    {
        VFSHolder::GetInstance()->RegisterVolumeCreator(std::make_unique<VyrFS2VolumeCreator>());
        return true;
    }();
    (void)registered;
}

/** A fresh folder mounted as a native volume of its own (so its paths resolve without the machine's disks);
    unmounted and removed afterwards, with every volume the test mounted through Track. */
class FileBrowserSandbox
{
  public:
    FileBrowserSandbox()
    {
        // Components' asynchronous updates need the message manager before they are triggered.
        juce::MessageManager::getInstance();
        FileBrowserRegisterBankCreator();
        const juce::String pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                         .getChildFile("vyr-filebrowser-XXXXXX")
                                         .getFullPathName();
        std::string buffer = pattern.toStdString();
        if (::mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary test folder");
        folder = juce::File(buffer);
        native = std::make_shared<NativeFS>(String(folder.getFileName()), Path(buffer.c_str()),
                                            Volume::MediaFixedDisk);
        VFSHolder::GetInstance()->Mount(native);
    }

    ~FileBrowserSandbox()
    {
        for (const String& name : tracked)
        {
            if (const std::shared_ptr<Volume> volume = VFSHolder::GetInstance()->GetVolumeByName(name))
                VFSHolder::GetInstance()->Unmount(volume.get());
        }
        VFSHolder::GetInstance()->Unmount(native.get());
        folder.deleteRecursively(false);
    }

    FileBrowserSandbox(const FileBrowserSandbox&) = delete;
    FileBrowserSandbox& operator=(const FileBrowserSandbox&) = delete;

    juce::File Child(const char* relative) const { return folder.getChildFile(relative); }
    Path PathOf(const char* relative) const { return Path(Child(relative).getFullPathName().toRawUTF8()); }
    Path RootPath() const { return Path(folder.getFullPathName().toRawUTF8()); }
    void WriteFile(const char* relative, const char* text = "x") const
    {
        const juce::File file = Child(relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    }
    void MakeFolder(const char* relative) const { Child(relative).createDirectory(); }
    /** A volume of this name is unmounted with the sandbox. */
    void Track(const String& name) { tracked.push_back(name); }
    std::shared_ptr<Volume> GetNative() const { return native; }

    /** A version-2 bank with a Presets folder holding two presets. */
    juce::File WriteBank(const char* relative, const std::vector<BankEntry>& entries = {}) const
    {
        const juce::File file = Child(relative);
        file.getParentDirectory().createDirectory();
        std::vector<BankEntry> content = entries;
        if (content.empty())
            content = {{"Presets/Lead.vyrp", "lead"}, {"Presets/Pad.vyrp", "pad"}};
        test::WriteBank(file, content);
        return file;
    }

  private:
    juce::File folder;
    std::shared_ptr<Volume> native;
    std::vector<String> tracked;
};
} // namespace vyr::test
