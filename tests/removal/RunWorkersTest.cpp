// A run with workers must be indistinguishable from a run without: the
// same messages in the same order, the same totals or error, the same
// callbacks, and the same files on disk. Workers that read ahead keep that
// also when files change under the run while it works; workers that take a
// changing run's whole turns keep it over a tree that only the run changes,
// and where the run ends early, they end what they began, each file whole,
// and tell it.

#include "FileSizeLimit.h"
#include "ReadAhead.h"
#include "RemovalRun.h"
#include "PosixTesting.h"
#include "RunMessages.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace strakel {
namespace {

using testing::FileSizeLimit;
using testing::HangGuard;
using testing::MessageLog;
using testing::NumberedName;
using testing::StateOfTree;
using testing::TempFolder;
using testing::TreeState;
using testing::WriteFile;

// Everything a run shows to its caller, in order, and how it ended.
struct RunRecord {
    std::vector<std::string> Events;  // messages and callbacks, as they came
    std::string Ending;               // the totals, or the error's text
    TreeState Tree;                   // files without their modification times

    bool operator==(const RunRecord&) const = default;
};

void PrintTo(const RunRecord& record, std::ostream* out) {
    *out << record.Ending << "\n";
    for (const auto& event : record.Events) *out << "  " << event << "\n";
    for (const auto& [path, state] : record.Tree)
        *out << "  " << path << " " << state.Kind << " " << state.Content.size() << " bytes\n";
}

// A tree to run over, and what happens to it while the run works: `Disturb`
// is called at each message and after each file's turn.
struct Scenario {
    const char* What;
    TextLines Names;
    std::function<void(const TempFolder&)> Lay;
    std::function<void(const TempFolder&, const std::string& event)> Disturb;
    rlim_t FileSizeLimit = 0;  // 0: none
};

// How a run is started: over the folder, where a changing run's workers
// take whole turns, or over the folder named as a path, where they read
// ahead.
enum class Over { Folder, Paths };

RunRecord RunOnce(const Scenario& scenario, unsigned workers, Over over = Over::Paths) {
    TempFolder folder;
    scenario.Lay(folder);
    RunRecord record;
    const auto note = [&](std::string event) {
        record.Events.push_back(event);
        if (scenario.Disturb) scenario.Disturb(folder, event);
    };
    // Paths are recorded relative to the folder, which differs per run.
    const auto relative = [&](const std::string& path) { return path.substr(folder.Path().size()); };
    RunOptions options;
    options.Workers = workers;
    MessageLog log;
    log.During = [&](const RunEvent& event) {
        if (const auto* changed = std::get_if<event::FileChanged>(&event)) {
            note("changed " + relative(changed->Path) + " " + std::to_string(changed->Removed));
        } else if (const auto* binary = std::get_if<event::BinaryFile>(&event)) {
            note("binary " + relative(binary->Path));
        } else if (const auto* done = std::get_if<event::FileDone>(&event)) {
            note("done " + std::to_string(done->Done) + "/" + std::to_string(done->Found));
        } else if (const std::optional<UserMessage> message = WindowMessageOf(event)) {
            std::string text = message->Text;
            if (const auto at = text.find(folder.Path()); at != std::string::npos) text.erase(at, folder.Path().size());
            note(message->Title + ": " + text);
        }
    };
    try {
        std::optional<FileSizeLimit> limit;
        if (scenario.FileSizeLimit != 0) limit.emplace(scenario.FileSizeLimit);
        const auto totals = over == Over::Folder
                                ? RemoveProperties(folder.Path(), true, scenario.Names, log, options)
                                : RemovePropertiesFromPaths({folder.Path()}, true, scenario.Names, log, options);
        record.Ending = totals ? std::to_string(totals->FilesFound) + "/" + std::to_string(totals->FilesChanged) + "/" +
                                     std::to_string(totals->ErrorFiles)
                               : "no totals";
    } catch (const RemovalError& error) {
        record.Ending = std::string("error: ") + error.what();
        if (const auto at = record.Ending.find(folder.Path()); at != std::string::npos)
            record.Ending.erase(at, folder.Path().size());
    }
    record.Tree = StateOfTree(folder.Path());
    for (auto& [path, state] : record.Tree) state.ModifiedNs = 0;
    return record;
}

// Form texts with and without the names, in every line end, some binary.
std::string RandomForm(std::mt19937& random) {
    static const char* const lines[] = {"object Form1: TForm1",
                                        "  Left = 8",
                                        "  ExplicitTop = 3",
                                        "  Caption = 'Left = 5'",
                                        "  Lines.Strings = (",
                                        "    'a'",
                                        "    'b')",
                                        "  Glyph.Data = {",
                                        "    0A0B}",
                                        "end",
                                        ""};
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string text;
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < count; ++i) {
        text += lines[std::uniform_int_distribution<std::size_t>(0, std::size(lines) - 1)(random)];
        text += ends[std::uniform_int_distribution<std::size_t>(0, 2)(random)];
    }
    if (std::uniform_int_distribution<int>(0, 15)(random) == 0) text.insert(text.size() / 2, 1, '\0');
    return text;
}

void LayRandomTree(const TempFolder& folder, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const folders[] = {"", "Sub/", "Sub/Deep/", "Other/"};
    for (int i = 0; i < 80; ++i) {
        const std::string name =
            std::string(folders[i % 4]) + "Unit" + std::to_string(i % 30) + (i % 3 ? ".dfm" : ".DFM");
        WriteFile(folder / name, RandomForm(random));
        // Some backup names are taken from the start.
        if (i % 11 == 0)
            WriteFile(folder / (std::string(folders[i % 4]) + "Unit" + std::to_string(i % 30) + ".BAK"), "old");
    }
}

std::string Large(const char* head) {
    std::string text = std::string(head) + "\r\n  Left = 1\r\n";
    for (int i = 0; i < 2000; ++i) text += "  Caption = 'line " + std::to_string(i) + "'\r\n";
    return text + "end\r\n";
}

TEST(ReadAhead, RunsWithWorkersAreRunsWithout) {
    HangGuard guard(50);
    const std::string withLeft = "object A\r\n  Left = 1\r\nend\r\n";
    const std::vector<Scenario> scenarios = {
        {"random trees",
         {"Left", "ExplicitTop", "Strings", "Data"},
         [](const TempFolder& folder) { LayRandomTree(folder, 1); },
         nullptr},
        {"other random trees",
         {"left", "", " Top"},
         [](const TempFolder& folder) { LayRandomTree(folder, 2); },
         nullptr},
        {"a file deleted while an earlier warning shows",
         {"Left"},
         [&](const TempFolder& folder) {
             for (int i = 0; i < 20; ++i) WriteFile(folder / NumberedName("f", i, ".dfm"), withLeft);
             WriteFile(folder / "Sub/a.dfm", withLeft);
             WriteFile(folder / "Sub/a.BAK", "taken");
             WriteFile(folder / "Sub/b.dfm", withLeft);
         },
         [](const TempFolder& folder, const std::string& event) {
             if (event.rfind("Warning", 0) == 0) std::filesystem::remove(folder / "Sub/b.dfm");
         }},
        {"files changed and replaced by a pipe after earlier turns",
         {"Left"},
         [&](const TempFolder& folder) {
             for (int i = 0; i < 12; ++i) WriteFile(folder / NumberedName("f", i, ".dfm"), withLeft);
             WriteFile(folder / "Sub/changed.dfm", withLeft);
             WriteFile(folder / "Sub/pipe.dfm", withLeft);
         },
         [](const TempFolder& folder, const std::string& event) {
             if (event.rfind("done 3/", 0) == 0) {
                 // Same size, other content: only the run's own check of the
                 // file at its turn can tell.
                 WriteFile(folder / "Sub/changed.dfm", "object A\r\n  Wide = 1\r\nend\r\n");
             } else if (event.rfind("done 6/", 0) == 0) {
                 std::filesystem::remove(folder / "Sub/pipe.dfm");
                 mkfifo((folder / "Sub/pipe.dfm").c_str(), 0644);
             }
         }},
        {"a short write in the middle of the list",
         {"Left"},
         [&](const TempFolder& folder) {
             for (int i = 0; i < 10; ++i) WriteFile(folder / NumberedName("f", i, ".dfm"), withLeft);
             WriteFile(folder / "Sub/large.dfm", Large("object L"));
             WriteFile(folder / "Sub/Deep/later.dfm", withLeft);
         },
         nullptr,
         8192},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.What);
        const RunRecord alone = RunOnce(scenario, 1);
        for (unsigned workers : {2u, 4u, 8u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            EXPECT_EQ(RunOnce(scenario, workers), alone);
        }
    }
}

// The hand-over alone: every result reaches the run at its index, whatever
// the number of workers and slots and however the work's time varies (a
// lost wake-up shows as a hang), and a run that ends early leaves nothing
// waiting.
TEST(ReadAhead, HandsEveryResultOverInOrderAndStopsAtAnyPoint) {
    HangGuard guard(90);
    TextLines files;
    for (int i = 0; i < 3000; ++i) files.push_back(std::to_string(i));
    // Every result holds text, or only one in `textEvery` does: those are
    // held ahead by number, the others flow past them.
    const auto preparing = [](int textEvery) {
        return [textEvery](const std::string& path) {
            // Now and then a slow file, so that workers and the run overtake
            // each other and wait for each other.
            const int number = std::stoi(path);
            if (number % 97 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (number % 7 == 0) std::this_thread::yield();
            PreparedFile prepared;
            prepared.Removed = static_cast<std::size_t>(number);
            if (number % textEvery == 0) prepared.Output = path;
            return prepared;
        };
    };
    // The list given whole, or file by file while the files are being
    // found, and whole only then: the workers begin on the files given.
    const auto start = [&](std::optional<ReadAhead>& ahead, bool asFound, unsigned workers, std::size_t perWorker,
                           int textEvery) {
        if (!asFound) {
            ahead.emplace(files, workers, preparing(textEvery), perWorker);
            return;
        }
        ahead.emplace(workers, preparing(textEvery), 0, perWorker);
        for (std::size_t index = 0; index < files.size(); ++index) {
            ahead->Add(files[index]);
            if (index % 100 == 0) std::this_thread::yield();
        }
        ahead->Finish(files);
    };
    for (const bool asFound : {false, true}) {
        for (int textEvery : {1, 5, 3001}) {
            for (unsigned workers : {1u, 2u, 3u, 8u, 16u}) {
                for (std::size_t perWorker : {1u, 2u, 5u}) {
                    if (asFound && perWorker != 2) continue;
                    SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(perWorker) +
                                 " a worker, text in one result of " + std::to_string(textEvery) +
                                 (asFound ? ", files given as found" : ""));
                    {
                        std::optional<ReadAhead> ahead;
                        start(ahead, asFound, workers, perWorker, textEvery);
                        for (std::size_t index = 0; index < files.size(); ++index) {
                            ASSERT_EQ(ahead->Take(index)->Removed, index);
                            // The run is slow at times too.
                            if (index % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        }
                    }
                    std::optional<ReadAhead> endsEarly;
                    start(endsEarly, asFound, workers, perWorker, textEvery);
                    EXPECT_EQ(endsEarly->Take(0)->Output, "0");
                }
            }
        }
    }
}

// Files given as they are found are read while more are still to come:
// the workers do not wait for the whole list (results without text, of
// files that stay as they are, are not held back by the text's bound).
TEST(ReadAhead, BeginsOnTheFilesGivenBeforeTheListIsWhole) {
    HangGuard guard(30);
    TextLines files;
    for (int i = 0; i < 100; ++i) files.push_back(std::to_string(i));
    std::atomic<std::size_t> prepared = 0;
    ReadAhead ahead(
        4,
        [&](const std::string& path) {
            ++prepared;
            PreparedFile result;
            result.Removed = std::stoul(path);
            return result;
        },
        0);
    for (std::size_t index = 0; index < 10; ++index) ahead.Add(files[index]);
    while (prepared.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(prepared.load(), 10u);
    for (std::size_t index = 10; index < files.size(); ++index) ahead.Add(files[index]);
    ahead.Finish(files);
    for (std::size_t index = 0; index < files.size(); ++index) EXPECT_EQ(ahead.Take(index)->Removed, index);
    EXPECT_EQ(prepared.load(), files.size());
}

// The read-ahead gives way: of the workers asked for, those that start
// take the files, a worker that runs out of memory hands its file back
// unprepared and leaves, and once none is left the run is told to prepare
// each further file itself. Nothing waits for a worker that is gone.
struct GivingWayCase {
    const char* Name;
    unsigned Workers;
    unsigned Starting;                       // threads that can be made
    std::vector<std::size_t> OutOfMemoryAt;  // files whose work runs out of memory
    std::size_t PreparedByWorkers;           // of 200 files
};

void PrintTo(const GivingWayCase& c, std::ostream* out) { *out << c.Name; }

class ReadAheadGivingWay : public ::testing::TestWithParam<GivingWayCase> {};

TEST_P(ReadAheadGivingWay, EveryFileIsHandedOverOrLeftToTheRun) {
    const GivingWayCase& c = GetParam();
    HangGuard guard(30);
    TextLines files;
    for (int i = 0; i < 200; ++i) files.push_back(std::to_string(i));
    const auto prepare = [&](const std::string& path) {
        const std::size_t number = std::stoul(path);
        if (std::find(c.OutOfMemoryAt.begin(), c.OutOfMemoryAt.end(), number) != c.OutOfMemoryAt.end())
            throw std::bad_alloc();
        PreparedFile prepared;
        prepared.Output = path;
        return prepared;
    };
    unsigned started = 0;
    const ReadAhead::StartWorker start = [&](std::function<void()> work) {
        if (started == c.Starting)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        ++started;
        return std::thread(std::move(work));
    };

    std::size_t byWorkers = 0;
    {
        ReadAhead ahead(files, c.Workers, prepare, 2, start);
        for (std::size_t index = 0; index < files.size(); ++index) {
            SCOPED_TRACE("file " + files[index]);
            std::optional<PreparedFile> prepared = ahead.Take(index);
            if (!prepared) continue;
            if (prepared->Error) {
                EXPECT_THROW(std::rethrow_exception(prepared->Error), std::bad_alloc);
                continue;
            }
            EXPECT_EQ(prepared->Output, files[index]);
            ++byWorkers;
        }
    }
    EXPECT_EQ(byWorkers, c.PreparedByWorkers);
}

INSTANTIATE_TEST_SUITE_P(Scarcity, ReadAheadGivingWay,
                         ::testing::Values(GivingWayCase{"AllStart", 4, 4, {}, 200},
                                           GivingWayCase{"SomeStart", 8, 3, {}, 200},
                                           GivingWayCase{"NoneStarts", 4, 0, {}, 0},
                                           // The one worker's last file comes back unprepared; the rest are
                                           // the run's.
                                           GivingWayCase{"TheOnlyWorkerRunsOutOfMemory", 1, 1, {50}, 50},
                                           GivingWayCase{"OneOfTwoRunsOutOfMemory", 2, 2, {50}, 199},
                                           // A worker prepares one file at a time: the other takes 120.
                                           GivingWayCase{"BothRunOutOfMemory", 2, 2, {50, 120}, 119},
                                           GivingWayCase{"TheFirstFileRunsOutOfMemory", 1, 1, {0}, 0}),
                         [](const ::testing::TestParamInfo<GivingWayCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace strakel
