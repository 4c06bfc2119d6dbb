// The file column view over a folder of 10,000 presets with ratings shown: listing, sorting, building the
// rows and laying the column out, then painting the view twice, as the browser does; the figure to reach is
// 100 ms. The view looks each row's rating up once per listing; the peer in the same run asks the tag
// library again for every painted row.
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
#include <memory>
#include <mutex>
#include <string>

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

/** Made once per process: the folder with its presets, rated every third one, mounted as its own volume. */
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
                       sqlite3x::sqlite3_command rate(connection,
                                                      "insert into vyr_file_rating (file_id, rating) values (?, 5)");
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

void RunFileBrowserListing(benchmark::State& state, bool cachedRatings)
{
    // The views trigger asynchronous updates, which need the message manager (this thread becomes its thread).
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
    DatabaseV2& library = *view.GetTagLibrary();
    int rated = 0;
    for (auto _ : state)
    {
        view.SetRootPath(presets, false);
        view.handleAsyncUpdate(); // the column's layout, with every row's width
        const auto& rows = view.GetRootFileItem()->GetChildren();
        // Two paints of what the view shows, as after a scroll and back: the rows on screen are painted.
        juce::ListBox* column = view.GetColumnList(0);
        for (int pass = 0; pass < 2; ++pass)
        {
            if (!cachedRatings && column != nullptr)
            {
                for (int row = 0; row < column->getNumRowsOnScreen() + 1 && row < int(rows.size()); ++row)
                {
                    auto& item = static_cast<vyr::FileColumnViewItem&>(*rows[size_t(row)]);
                    const auto document = library.FindDocument(item.GetPath().ToString().ToStdString());
                    rated += document && document->rating > 0 ? 1 : 0;
                }
            }
            juce::Graphics g(screen);
            view.paintEntireComponent(g, true);
        }
        benchmark::DoNotOptimize(rated);
        if (rows.size() != size_t(kFileBrowserEntries))
            state.SkipWithError("the folder did not list every preset");
    }
    view.setLookAndFeel(nullptr);
}

void BM_FileBrowserListing10k(benchmark::State& state) { RunFileBrowserListing(state, true); }
// Peer: the same, with the rating asked of the tag library again for every painted row.
void BM_FileBrowserListing10kUncachedRatings(benchmark::State& state) { RunFileBrowserListing(state, false); }

BENCHMARK(BM_FileBrowserListing10k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FileBrowserListing10kUncachedRatings)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
