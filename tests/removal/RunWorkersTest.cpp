// A run with workers must be indistinguishable from a run without: the
// same messages in the same order, the same totals or error, the same
// callbacks, and the same files on disk. Workers that read ahead keep that
// also when files change under the run while it works; workers that take a
// changing run's whole turns keep it over a tree that only the run changes,
// and where the run ends early, they end what they began, each file whole,
// and tell it.

#include "CommitPool.h"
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
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace strakel {
namespace {

using testing::FileSizeLimit;
using testing::HangGuard;
using testing::MakeFolders;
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
    rlim_t FileSizeLimit = 0;                             // 0: none
    std::optional<std::size_t> StopAfter = std::nullopt;  // files done before the run is asked to stop; none: never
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
    // Asked by the workers too.
    std::atomic<std::size_t> filesDone = 0;
    if (scenario.StopAfter) options.StopRequested = [&] { return filesDone >= *scenario.StopAfter; };
    MessageLog log;
    log.During = [&](const RunEvent& event) {
        if (const auto* changed = std::get_if<event::FileChanged>(&event)) {
            note("changed " + relative(changed->Path) + " " + std::to_string(changed->Removed));
        } else if (const auto* binary = std::get_if<event::BinaryFile>(&event)) {
            note("binary " + relative(binary->Path));
        } else if (const auto* done = std::get_if<event::FileDone>(&event)) {
            filesDone = done->Done;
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
    std::size_t DoneByWorkers;               // of 200 files
};

void PrintTo(const GivingWayCase& c, std::ostream* out) { *out << c.Name; }

// Starts threads for workers until `starting` have started, then fails as
// a process out of threads does.
std::function<std::thread(std::function<void()>)> StartingAtMost(unsigned starting) {
    return [starting, started = 0u](std::function<void()> work) mutable {
        if (started == starting)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        ++started;
        return std::thread(std::move(work));
    };
}

bool RunsOutOfMemory(const GivingWayCase& c, std::size_t file) {
    return std::find(c.OutOfMemoryAt.begin(), c.OutOfMemoryAt.end(), file) != c.OutOfMemoryAt.end();
}

class ReadAheadGivingWay : public ::testing::TestWithParam<GivingWayCase> {};

TEST_P(ReadAheadGivingWay, EveryFileIsHandedOverOrLeftToTheRun) {
    const GivingWayCase& c = GetParam();
    HangGuard guard(30);
    TextLines files;
    for (int i = 0; i < 200; ++i) files.push_back(std::to_string(i));
    const auto prepare = [&](const std::string& path) {
        if (RunsOutOfMemory(c, std::stoul(path))) throw std::bad_alloc();
        PreparedFile prepared;
        prepared.Output = path;
        return prepared;
    };

    std::size_t byWorkers = 0;
    {
        ReadAhead ahead(files, c.Workers, prepare, 2, StartingAtMost(c.Starting));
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
    EXPECT_EQ(byWorkers, c.DoneByWorkers);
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

// ---- Whole turns on workers ----

// Built step by step: g++ 12 takes a literal + to_string + literal for an
// overlapping copy.
std::string Numbered(const char* head, std::size_t number, const char* tail) {
    std::string text = head;
    text += std::to_string(number);
    text += tail;
    return text;
}

// A tree of many small folders, as projects have them: forms with and
// without the names, binary ones, backup names taken, and in one folder
// Form.dfm and Form.DFM, which both want Form.BAK.
void LayManyFolders(const TempFolder& folder, unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    for (int unit = 0; unit < 60; ++unit) {
        const std::string at = (unit % 5 == 0 ? std::string("Vendor/") : std::string("Units/")) + "U" +
                               std::to_string(unit) + (unit % 3 == 0 ? "/Forms/" : "/");
        for (int file = pick(3); file >= 0; --file) {
            const std::string name = at + "Form" + std::to_string(file);
            WriteFile(folder / (name + ".dfm"), RandomForm(random));
            if (pick(9) == 0) WriteFile(folder / (name + ".BAK"), "old");
            if (pick(7) == 0) WriteFile(folder / (name + ".DFM"), RandomForm(random));
        }
    }
}

// Links between folders: a link to a file of a folder listed later, one
// to a file listed earlier, each with something to remove; a file with
// a second name in another folder.
void LayLinksAcrossFolders(const TempFolder& folder) {
    const std::string withLeft = "object A\r\n  Left = 1\r\nend\r\n";
    MakeFolders(folder / "N");
    for (std::size_t i = 0; i < 12; ++i) WriteFile(folder / Numbered("A", i, "/a.dfm"), withLeft);
    WriteFile(folder / "early.dfm", withLeft);
    ASSERT_EQ(symlink("Z/late.dfm", (folder / "toLate.dfm").c_str()), 0);
    WriteFile(folder / "Z/late.dfm", withLeft);
    ASSERT_EQ(symlink("../early.dfm", (folder / "Z/toEarly.dfm").c_str()), 0);
    WriteFile(folder / "M/twice.dfm", withLeft);
    ASSERT_EQ(link((folder / "M/twice.dfm").c_str(), (folder / "N/twice.dfm").c_str()), 0);
}

// Over a tree that only the run changes, a changing run whose workers take
// whole turns tells and leaves exactly what a run without them does.
TEST(CommitPool, ChangingRunsOverFoldersAreRunsWithout) {
    HangGuard guard(120);
    const std::vector<Scenario> scenarios = {
        {"many small folders",
         {"Left", "ExplicitTop", "Strings"},
         [](const TempFolder& folder) { LayManyFolders(folder, 3); },
         nullptr},
        {"other small folders", {"left", " Top"}, [](const TempFolder& folder) { LayManyFolders(folder, 4); }, nullptr},
        {"links across folders", {"Left"}, LayLinksAcrossFolders, nullptr},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.What);
        const RunRecord alone = RunOnce(scenario, 1, Over::Folder);
        // Each a few times: the threads meet in other orders each time.
        for (int round = 0; round < 3; ++round) {
            for (unsigned workers : {2u, 4u, 8u}) {
                SCOPED_TRACE(std::to_string(workers) + " workers, round " + std::to_string(round));
                EXPECT_EQ(RunOnce(scenario, workers, Over::Folder), alone);
            }
        }
    }
}

// The files of a tree a run ended in early: each is as it was, or has its
// new text and its backup holds the old one; no new file is left. The
// paths the run told as changed, as the events name them.
std::set<std::string> RewrittenFiles(const RunRecord& record, const TreeState& before) {
    std::set<std::string> rewritten;
    for (const auto& [path, state] : before) {
        if (state.Kind != 'f' || path.size() < 4 || path.substr(path.size() - 4) != ".dfm") continue;
        const std::string backup = path.substr(0, path.size() - 4) + ".BAK";
        const auto now = record.Tree.find(path);
        EXPECT_NE(now, record.Tree.end()) << path;
        if (now == record.Tree.end()) continue;
        if (now->second.Content == state.Content) {
            EXPECT_EQ(record.Tree.count(backup), before.count(backup)) << backup;
            continue;
        }
        EXPECT_EQ(record.Tree.at(backup).Content, state.Content) << backup;
        rewritten.insert("/" + path);
    }
    for (const auto& [path, state] : record.Tree) EXPECT_EQ(path.find(".strakel-new"), std::string::npos) << path;
    return rewritten;
}

std::set<std::string> ToldAsChanged(const RunRecord& record) {
    std::set<std::string> told;
    for (const std::string& event : record.Events) {
        if (event.rfind("changed ", 0) == 0) told.insert(event.substr(8, event.rfind(' ') - 8));
    }
    return told;
}

// A run that ends early, by an error or at the caller's asking: what the
// run without workers tells comes first, as it tells it; the workers'
// turns begun after the file where it ended follow, each whole (its change
// and its end), and the ending is the same. Every file on disk is whole,
// and the files rewritten are exactly those told.
TEST(CommitPool, ARunEndedEarlyTellsTheTurnsBegunAndLeavesEachFileWhole) {
    HangGuard guard(120);
    const std::string withLeft = "object A\r\n  Left = 1\r\nend\r\n";
    const auto manyFolders = [&](const TempFolder& folder) {
        for (std::size_t i = 0; i < 40; ++i) WriteFile(folder / Numbered("F", i, "/a.dfm"), withLeft);
    };
    const std::vector<Scenario> scenarios = {
        {"a write refused in the middle of the list",
         {"Left"},
         [&](const TempFolder& folder) {
             manyFolders(folder);
             WriteFile(folder / "M/large.dfm", Large("object L"));
         },
         nullptr,
         8192},
        {"stopped after a few files", {"Left"}, manyFolders, nullptr, 0, 5},
        {"stopped before the first file", {"Left"}, manyFolders, nullptr, 0, 0},
        {"stopped after the scan's first files", {"Left"}, manyFolders, nullptr, 0, 1},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.What);
        TempFolder laid;
        scenario.Lay(laid);
        const TreeState before = StateOfTree(laid.Path());
        const RunRecord alone = RunOnce(scenario, 1, Over::Folder);
        EXPECT_EQ(ToldAsChanged(alone), RewrittenFiles(alone, before));
        for (unsigned workers : {2u, 8u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            const RunRecord record = RunOnce(scenario, workers, Over::Folder);
            // A stop's totals count the turns told.
            EXPECT_EQ(record.Ending,
                      scenario.StopAfter ? "40/" + std::to_string(ToldAsChanged(record).size()) + "/0" : alone.Ending);
            ASSERT_GE(record.Events.size(), alone.Events.size());
            EXPECT_TRUE(std::equal(alone.Events.begin(), alone.Events.end(), record.Events.begin()));
            for (std::size_t at = alone.Events.size(); at < record.Events.size(); at += 2) {
                EXPECT_EQ(record.Events[at].rfind("changed ", 0), 0u) << record.Events[at];
                ASSERT_LT(at + 1, record.Events.size());
                EXPECT_EQ(record.Events[at + 1].rfind("done ", 0), 0u) << record.Events[at + 1];
            }
            EXPECT_EQ(ToldAsChanged(record), RewrittenFiles(record, before));
        }
    }
}

// What the pool was seen to do with each file: when its turn began and
// ended on one clock, on which thread, and whether a worker took it.
struct TurnSeen {
    std::size_t Began = 0;
    std::size_t Ended = 0;
    std::thread::id Thread;
    bool ByWorker = false;
};

// A list of folders of one to six files, "d<folder>/<index>"; one file in
// `aloneOneIn` (0: none) is to be taken alone.
struct PoolList {
    TextLines Files;
    std::vector<bool> Alone;
};

PoolList MakePoolList(unsigned seed, std::size_t count, int aloneOneIn) {
    std::mt19937 random(seed);
    PoolList list;
    int folder = 0;
    while (list.Files.size() < count) {
        for (int file = std::uniform_int_distribution<int>(1, 6)(random); file > 0 && list.Files.size() < count;
             --file) {
            list.Files.push_back(Numbered("d", static_cast<std::size_t>(folder), "/") +
                                 std::to_string(list.Files.size()));
            list.Alone.push_back(aloneOneIn != 0 && std::uniform_int_distribution<int>(0, aloneOneIn - 1)(random) == 0);
        }
        ++folder;
    }
    return list;
}

std::size_t IndexOf(const std::string& path) { return std::stoul(path.substr(path.find('/') + 1)); }

std::string FolderOf(const std::string& path) { return path.substr(0, path.find('/')); }

// Runs a pool over the list as a run would: every file whose turn no
// worker takes, the run takes itself. `stopAt`: the index at which the run
// stops the pool (none: never), `failAt`: a file whose turn ends in an
// error. Returns what was seen; `taken` tells which turns Take gave.
std::vector<TurnSeen> RunPool(const PoolList& list, unsigned workers, bool slowAdding,
                              std::optional<std::size_t> stopAt, std::optional<std::size_t> failAt,
                              std::vector<bool>& taken, std::size_t& stoppedAtClock) {
    std::vector<TurnSeen> seen(list.Files.size());
    std::atomic<std::size_t> clock = 1;
    taken.assign(list.Files.size(), false);
    stoppedAtClock = 0;
    const auto pause = [](std::size_t index) {
        if (index % 89 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (index % 7 == 0) std::this_thread::yield();
    };
    {
        CommitPool pool(
            workers,
            [&](const std::string& path, bool leftoversPossible) {
                const std::size_t index = IndexOf(path);
                TurnSeen& turn = seen[index];
                turn.Began = clock++;
                turn.Thread = std::this_thread::get_id();
                turn.ByWorker = true;
                pause(index);
                FileTurn result;
                result.Events.push_back(event::FileDone{index, 0});
                result.Outcome = leftoversPossible ? FileOutcome::Changed : FileOutcome::Untouched;
                if (failAt == index)
                    result.Error = std::make_exception_ptr(RemovalError(RemovalErrorKind::OutOfMemory));
                turn.Ended = clock++;
                return result;
            },
            {}, 0);
        for (std::size_t index = 0; index < list.Files.size(); ++index) {
            pool.Add(list.Files[index], index % 3 != 0, list.Alone[index]);
            if (slowAdding && index % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pool.Finish(list.Files);
        bool stopped = false;
        for (std::size_t index = 0; index < list.Files.size(); ++index) {
            SCOPED_TRACE("file " + list.Files[index]);
            if (stopAt == index) {
                pool.Stop();
                stoppedAtClock = clock++;
                stopped = true;
            }
            if (std::optional<FileTurn> turn = pool.Take(index)) {
                taken[index] = true;
                EXPECT_EQ(turn->Events, (std::vector<RunEvent>{event::FileDone{index, 0}}));
                EXPECT_EQ(turn->Outcome, index % 3 != 0 ? FileOutcome::Changed : FileOutcome::Untouched);
                if (turn->Error) {
                    pool.Stop();
                    stoppedAtClock = clock++;
                    stopped = true;
                }
                continue;
            }
            if (stopped) continue;
            // The run's own turn.
            seen[index].Began = clock++;
            seen[index].Thread = std::this_thread::get_id();
            pause(index);
            seen[index].Ended = clock++;
        }
    }
    return seen;
}

// Every file is taken once: a folder's files one after the other on one
// thread, in list order; a file to be taken alone by the run itself, after
// every file before it ended and before any after it began; every turn a
// worker ended reaches the run at its index. A lost wake-up shows as a
// hang.
TEST(CommitPool, TakesEachFolderWholeOnOneThreadAndAFileAloneAtItsTurn) {
    HangGuard guard(120);
    for (const bool slowAdding : {false, true}) {
        for (const int aloneOneIn : {0, 40}) {
            for (const unsigned workers : {1u, 2u, 3u, 8u}) {
                SCOPED_TRACE(std::to_string(workers) + " workers, one file alone in " + std::to_string(aloneOneIn) +
                             (slowAdding ? ", files added slowly" : ""));
                const PoolList list = MakePoolList(workers * 7 + aloneOneIn, 1500, aloneOneIn);
                std::vector<bool> taken;
                std::size_t stoppedAt = 0;
                const std::vector<TurnSeen> seen =
                    RunPool(list, workers, slowAdding, std::nullopt, std::nullopt, taken, stoppedAt);
                for (std::size_t index = 0; index < seen.size(); ++index) {
                    SCOPED_TRACE("file " + list.Files[index]);
                    ASSERT_NE(seen[index].Began, 0u);
                    EXPECT_EQ(seen[index].ByWorker, !list.Alone[index]);
                    EXPECT_EQ(taken[index], !list.Alone[index]);
                    if (index > 0 && FolderOf(list.Files[index]) == FolderOf(list.Files[index - 1]) &&
                        !list.Alone[index] && !list.Alone[index - 1]) {
                        EXPECT_EQ(seen[index].Thread, seen[index - 1].Thread);
                        EXPECT_GT(seen[index].Began, seen[index - 1].Ended);
                    }
                    if (!list.Alone[index]) continue;
                    for (std::size_t other = 0; other < seen.size(); ++other) {
                        if (other < index) {
                            EXPECT_LT(seen[other].Ended, seen[index].Began) << list.Files[other];
                        } else if (other > index) {
                            EXPECT_GT(seen[other].Began, seen[index].Ended) << list.Files[other];
                        }
                    }
                }
            }
        }
    }
}

// A stop, or a turn that ends in an error, at any point: no turn begins
// after it (after the failing file, in list order), every turn begun
// reaches the run, and nothing is left waiting.
TEST(CommitPool, AStopOrAnErrorBeginsNoFurtherTurnAndLosesNoneBegun) {
    HangGuard guard(120);
    const PoolList list = MakePoolList(11, 800, 0);
    for (const bool byError : {false, true}) {
        for (const std::size_t at :
             {std::size_t{0}, std::size_t{1}, std::size_t{97}, std::size_t{400}, std::size_t{799}}) {
            for (const unsigned workers : {1u, 2u, 8u}) {
                SCOPED_TRACE(std::to_string(workers) + (byError ? " workers, an error at " : " workers, a stop at ") +
                             std::to_string(at));
                std::vector<bool> taken;
                std::size_t stoppedAt = 0;
                const std::vector<TurnSeen> seen =
                    RunPool(list, workers, false, byError ? std::nullopt : std::optional(at),
                            byError ? std::optional(at) : std::nullopt, taken, stoppedAt);
                ASSERT_NE(stoppedAt, 0u);
                // A worker may have passed its last look just before: it
                // begins that one file still.
                std::size_t begunAfterwards = 0;
                for (std::size_t index = at; index < seen.size(); ++index) {
                    SCOPED_TRACE("file " + list.Files[index]);
                    if (byError && index == at) continue;
                    const bool begun = seen[index].Began != 0;
                    EXPECT_EQ(taken[index], begun);
                    if (begun) {
                        EXPECT_TRUE(seen[index].ByWorker);
                    }
                    begunAfterwards += begun && seen[index].Began > stoppedAt;
                }
                EXPECT_LE(begunAfterwards, workers);
            }
        }
    }
}

// A stop asked from outside the run (a signal's flag, which the workers
// read too) between the run's last look at its turn's file and the worker's
// first: the run goes to sleep while the file may still be begun, and the
// worker, asked to stop, begins it not, and wakes nobody. The run must not
// sleep for ever. The flag is seen by the workers from the start and by the
// run only once it has looked twice, the second time as it goes to sleep.
TEST(CommitPool, AStopAskedWhileTheRunSleepsDoesNotLeaveItWaiting) {
    HangGuard guard(20);
    const TextLines files{"a/0", "b/1"};
    const std::thread::id run = std::this_thread::get_id();
    std::atomic<int> runLooks = 0;
    std::atomic<int> begun = 0;
    CommitPool pool(
        2,
        [&](const std::string&, bool) {
            ++begun;
            return FileTurn{};
        },
        [&] { return std::this_thread::get_id() != run || ++runLooks > 2; }, 0);
    for (const std::string& file : files) pool.Add(file, true, false);
    pool.Finish(files);
    EXPECT_FALSE(pool.Take(0));
    EXPECT_EQ(begun.load(), 0);
}

// The pool gives way: of the workers asked for, those that start take the
// folders; a worker that runs out of memory leaves the rest of its folder
// to the run and goes; with none left the run takes every turn itself. The
// 200 files are in folders of ten.
class CommitPoolGivingWay : public ::testing::TestWithParam<GivingWayCase> {};

TEST_P(CommitPoolGivingWay, EveryTurnIsTakenByAWorkerOrLeftToTheRun) {
    const GivingWayCase& c = GetParam();
    HangGuard guard(30);
    TextLines files;
    for (std::size_t i = 0; i < 200; ++i) files.push_back(Numbered("d", i / 10, "/") + std::to_string(i));
    std::size_t byWorkers = 0;
    {
        CommitPool pool(
            c.Workers,
            [&](const std::string& path, bool) {
                const std::size_t index = IndexOf(path);
                if (RunsOutOfMemory(c, index)) throw std::bad_alloc();
                FileTurn turn;
                turn.Events.push_back(event::FileDone{index, 0});
                return turn;
            },
            {}, 0, StartingAtMost(c.Starting));
        for (const std::string& file : files) pool.Add(file, true, false);
        pool.Finish(files);
        for (std::size_t index = 0; index < files.size(); ++index) {
            SCOPED_TRACE("file " + files[index]);
            if (std::optional<FileTurn> turn = pool.Take(index)) {
                EXPECT_EQ(turn->Events, (std::vector<RunEvent>{event::FileDone{index, 0}}));
                ++byWorkers;
            }
        }
    }
    EXPECT_EQ(byWorkers, c.DoneByWorkers);
}

INSTANTIATE_TEST_SUITE_P(Scarcity, CommitPoolGivingWay,
                         ::testing::Values(GivingWayCase{"AllStart", 4, 4, {}, 200},
                                           GivingWayCase{"SomeStart", 8, 3, {}, 200},
                                           GivingWayCase{"NoneStarts", 4, 0, {}, 0},
                                           // The rest of folder 5 (files 50 to 59) is the run's; with no
                                           // worker left, every later turn too.
                                           GivingWayCase{"TheOnlyWorkerRunsOutOfMemory", 1, 1, {55}, 55},
                                           GivingWayCase{"OneOfTwoRunsOutOfMemory", 2, 2, {55}, 195},
                                           GivingWayCase{"TheFirstFileRunsOutOfMemory", 1, 1, {0}, 0}),
                         [](const ::testing::TestParamInfo<GivingWayCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace strakel
