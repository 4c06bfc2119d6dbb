// The file column view over a folder of 10,000 presets with ratings shown: listing, sorting, building the
// rows and laying the column out, then painting the view twice, as the browser does; the figure to reach is
// 100 ms. The view looks each row's rating up once per listing. The peer in the same run has no such cache:
// it asks the tag library for the rating of every row as the row is painted, and is scrolled through the
// whole listing a screen at a time, so that each of the 10,000 rows is painted and looked up.
// Run: ./vyr_bench --benchmark_filter=FileBrowser
#include "Vyr/Database/DatabaseV2.h"
#include "Vyr/Database/Sqlite/Sqlite3Command.h"
#include "Vyr/Database/Sqlite/Sqlite3Transaction.h"
#include "Vyr/FileSystem/NativeFS.h"
#include "Vyr/FileSystem/PathFilter.h"
#include "Vyr/FileSystem/VFSHolder.h"
#include "Vyr/UI/FileBrowser/FileColumnView.h"
#include "Vyr/UI/FileBrowser/FileColumnViewItem.h"
#include "Vyr/UI/LookAndFeel/VyrLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace
{
using vyr::DatabaseV2;

constexpr int kFileBrowserEntries = 10'000;

struct FileBrowserBenchFolder
{
    juce::File folder;
    std::string database;
    std::shared_ptr<vyr::Volume> native;
};

/** Made once per process: the folder with its presets, rated every third one, mounted as its own volume;
    removed when the run ends. */
FileBrowserBenchFolder& GetFileBrowserBenchFolder()
{
    static FileBrowserBenchFolder made;
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       std::string pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                                 .getChildFile("vyr-filebrowser-bench-XXXXXX")
                                                 .getFullPathName()
                                                 .toStdString();
                       if (::mkdtemp(pattern.data()) == nullptr)
                           std::abort();
                       static const std::filesystem::path scratch = pattern;
                       std::atexit(
                           []
                           {
                               std::error_code ignored;
                               std::filesystem::remove_all(scratch, ignored);
                           });
                       made.folder = juce::File(pattern);
                       const juce::File presets = made.folder.getChildFile("Presets");
                       presets.createDirectory();
                       made.database = made.folder.getChildFile("library.db").getFullPathName().toStdString();
                       DatabaseV2 library{vyr::Path(made.database.c_str())};
                       auto& connection = library.GetConnection();
                       sqlite3x::sqlite3_transaction transaction(connection);
                       const DatabaseV2::Volume volume = library.AddVolume("Bench.vyf");
                       sqlite3x::sqlite3_command insertFile(
                           connection, "insert into vyr_file (name, filepath, volume_id) values (?, ?, ?)");
                       sqlite3x::sqlite3_command rate(
                           connection, "insert into vyr_file_rating (file_id, rating) values (?, 5)");
                       for (int index = 0; index < kFileBrowserEntries; ++index)
                       {
                           const std::string name = "Preset " + std::to_string(index) + ".vyrp";
                           const juce::File file = presets.getChildFile(name);
                           file.create();
                           insertFile.bind(1, name);
                           insertFile.bind(2, file.getFullPathName().toStdString());
                           insertFile.bind(3, volume.id);
                           insertFile.executenonquery();
                           if (index % 3 == 0)
                           {
                               rate.bind(1, connection.insertid());
                               rate.executenonquery();
                           }
                       }
                       transaction.commit();
                       made.native = std::make_shared<vyr::NativeFS>(
                           vyr::String(made.folder.getFileName()),
                           vyr::Path(made.folder.getFullPathName().toRawUTF8()), vyr::Volume::MediaFixedDisk);
                       vyr::VFSHolder::GetInstance()->Mount(made.native);
                   });
    return made;
}

/** The peer's rows: each asks the tag library for its rating as it is drawn, with no cache in between. */
class FileBrowserUncachedRatingsLookAndFeel : public vyr::VyrLookAndFeel
{
  public:
    FileBrowserUncachedRatingsLookAndFeel(const std::string& database, juce::String listedFolder)
        : library(vyr::Path(database.c_str())), folder(std::move(listedFolder))
    {
    }

    void DrawColumnViewItem(vyr::ColumnView& view, const juce::String& text, juce::Graphics& g, int width,
                            int height, int itemHeight, juce::Font font, bool /*rated*/,
                            bool selected) override
    {
        // The row text is the file's name: the bench shows extensions and its filter keeps names.
        const auto document = library.FindDocument((folder + "/" + text).toStdString());
        ++lookups;
        found += document ? 1 : 0;
        VyrLookAndFeel::DrawColumnViewItem(view, text, g, width, height, itemHeight, font,
                                           document && document->rating > 0, selected);
    }

    DatabaseV2 library;
    juce::String folder;
    int lookups = 0;
    int found = 0;
};

void BM_FileBrowserListing10k(benchmark::State& state)
{
    // The views trigger asynchronous updates, which need the message manager (this thread becomes its
    // thread).
    juce::MessageManager::getInstance();
    FileBrowserBenchFolder& bench = GetFileBrowserBenchFolder();
    vyr::VyrLookAndFeel lookAndFeel;
    const vyr::Path presets(bench.folder.getChildFile("Presets").getFullPathName().toRawUTF8());
    vyr::FileColumnView view(vyr::Path(), new vyr::PathFilter(true, true, false), 0, false);
    view.setLookAndFeel(&lookAndFeel);
    view.SetTagLibrary(std::make_unique<DatabaseV2>(vyr::Path(bench.database.c_str())));
    view.SetRowHeight(16);
    view.setSize(600, 400);
    juce::Image screen(juce::Image::ARGB, 600, 400, true);
    for (auto _ : state)
    {
        view.SetRootPath(presets, false);
        view.handleAsyncUpdate(); // the column's layout, with every row's width
        // Two paints of what the view shows, as after a scroll and back: the rows on screen are painted, each
        // looking its rating up once.
        for (int pass = 0; pass < 2; ++pass)
        {
            juce::Graphics g(screen);
            view.paintEntireComponent(g, true);
        }
        if (view.GetRootFileItem()->GetChildren().size() != size_t(kFileBrowserEntries))
            state.SkipWithError("the folder did not list every preset");
    }
    view.setLookAndFeel(nullptr);
}

// Peer: the same listing and layout in a view without the rating cache, scrolled through screen by screen;
// every painted row queries the tag library.
void BM_FileBrowserListing10kUncachedRatings(benchmark::State& state)
{
    juce::MessageManager::getInstance();
    FileBrowserBenchFolder& bench = GetFileBrowserBenchFolder();
    const juce::String presetsFolder = bench.folder.getChildFile("Presets").getFullPathName();
    FileBrowserUncachedRatingsLookAndFeel lookAndFeel(bench.database, presetsFolder);
    const vyr::Path presets(presetsFolder.toRawUTF8());
    // No tag library of its own: the rows neither look up nor cache; the look-and-feel asks per paint.
    vyr::FileColumnView view(vyr::Path(), new vyr::PathFilter(true, true, false), 0, false);
    view.setLookAndFeel(&lookAndFeel);
    view.SetRowHeight(16);
    view.setSize(600, 400);
    juce::Image screen(juce::Image::ARGB, 600, 400, true);
    for (auto _ : state)
    {
        lookAndFeel.lookups = 0;
        lookAndFeel.found = 0;
        view.SetRootPath(presets, false);
        view.handleAsyncUpdate();
        juce::ListBox* column = view.GetColumnList(0);
        if (column == nullptr || column->getNumRowsOnScreen() < 1)
        {
            state.SkipWithError("the listing has no column");
            break;
        }
        const int page = column->getNumRowsOnScreen();
        for (int top = 0; top < kFileBrowserEntries; top += page)
        {
            column->getViewport()->setViewPosition(0, top * column->getRowHeight());
            juce::Graphics g(screen);
            view.paintEntireComponent(g, true);
        }
        if (view.GetRootFileItem()->GetChildren().size() != size_t(kFileBrowserEntries))
            state.SkipWithError("the folder did not list every preset");
        else if (lookAndFeel.lookups < kFileBrowserEntries || lookAndFeel.found != lookAndFeel.lookups)
            state.SkipWithError("not every row was painted with its rating looked up");
    }
    view.setLookAndFeel(nullptr);
}

BENCHMARK(BM_FileBrowserListing10k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FileBrowserListing10kUncachedRatings)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
