// Writes a seeded tree of text form files for whole-run timings:
//   make_tree DEST [--files N] [--megabytes M] [--seed S] [--line-ends crlf|lf|cr]
//             [--shape few-folders|projects]
// few-folders (the default): ten files a folder, folders nested up to five
// levels; sizes spread from a few KB to a few hundred KB, with about one file
// in a thousand near 1 MB, so that the largest file stays the same whatever
// the tree's size.
// projects: laid out as a checkout of many Delphi projects is, about 1.4 form
// files a folder: applications with Source/Forms, Frames, Dialogs, Units and
// the like, component libraries with a demo folder or two per form, some of
// them vendored inside an application, and collections of small examples;
// sizes from a few hundred bytes to a few MB.
// Nearly every form carries designer noise (Explicit*, DesignSize,
// PixelsPerInch, ...); about 3 % are clean.
// With --one-file, DEST is instead a single form file of M megabytes, for
// the peak memory of one large file.

#include "FormTextGenerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using strakel::bench::FormTextGenerator;

struct Settings {
    fs::path Destination;
    std::size_t Files = 8000;
    std::size_t Megabytes = 300;
    std::uint32_t Seed = 1;
    std::string_view LineEnd = "\r\n";
    bool OneFile = false;
    bool Projects = false;
};

// How the sizes of a tree's files spread: log-normal between the smallest
// and the largest ordinary size, plus one file in `FilesPerLarge` of `Large`
// bytes (at least one such file).
struct SizeSpread {
    std::size_t Smallest;
    std::size_t LargestOrdinary;
    std::size_t Large;
    std::size_t FilesPerLarge;
    double Sigma;
};
constexpr SizeSpread kFewFoldersSizes{3'000, 400'000, 1'000'000, 1000, 1.0};
constexpr SizeSpread kProjectSizes{300, 1'500'000, 3'000'000, 2000, 1.6};
constexpr int kDeepestFolder = 5;

bool ParseNumber(std::string_view text, auto& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

bool ParseArguments(int argc, char** argv, Settings& settings) {
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--files" && hasValue) {
            if (!ParseNumber(argv[++index], settings.Files)) return false;
        } else if (argument == "--megabytes" && hasValue) {
            if (!ParseNumber(argv[++index], settings.Megabytes)) return false;
        } else if (argument == "--seed" && hasValue) {
            if (!ParseNumber(argv[++index], settings.Seed)) return false;
        } else if (argument == "--line-ends" && hasValue) {
            const std::string_view kind = argv[++index];
            if (kind == "crlf") {
                settings.LineEnd = "\r\n";
            } else if (kind == "lf") {
                settings.LineEnd = "\n";
            } else if (kind == "cr") {
                settings.LineEnd = "\r";
            } else {
                return false;
            }
        } else if (argument == "--shape" && hasValue) {
            const std::string_view shape = argv[++index];
            if (shape != "few-folders" && shape != "projects") return false;
            settings.Projects = shape == "projects";
        } else if (argument == "--one-file") {
            settings.OneFile = true;
        } else if (settings.Destination.empty() && !argument.starts_with("-")) {
            settings.Destination = argument;
        } else {
            return false;
        }
    }
    return !settings.Destination.empty();
}

// Ordinary files follow a log-normal spread, scaled so that all files
// together come to the requested bytes.
std::vector<std::size_t> FileSizes(const Settings& settings, const SizeSpread& spreadOf, FormTextGenerator& generator) {
    const std::size_t largeCount = std::max<std::size_t>(1, settings.Files / spreadOf.FilesPerLarge);
    std::vector<std::size_t> sizes(settings.Files);
    std::vector<double> shape(settings.Files);
    std::lognormal_distribution<double> spread(0.0, spreadOf.Sigma);
    for (double& value : shape) value = spread(generator.Random());

    const double target =
        static_cast<double>(settings.Megabytes) * 1e6 - static_cast<double>(largeCount * spreadOf.Large);
    auto scaled = [&](double factor, std::size_t index) {
        return std::clamp(static_cast<std::size_t>(shape[index] * factor), spreadOf.Smallest, spreadOf.LargestOrdinary);
    };
    auto total = [&](double factor) {
        double sum = 0;
        for (std::size_t index = largeCount; index < sizes.size(); ++index)
            sum += static_cast<double>(scaled(factor, index));
        return sum;
    };
    double low = 1, high = 1e7;
    for (int step = 0; step < 60; ++step) {
        const double middle = std::sqrt(low * high);
        (total(middle) < target ? low : high) = middle;
    }
    for (std::size_t index = 0; index < sizes.size(); ++index)
        sizes[index] = index < largeCount ? spreadOf.Large : scaled(low, index);
    std::shuffle(sizes.begin(), sizes.end(), generator.Random());
    return sizes;
}

struct Folder {
    fs::path Path;
    int Depth = 0;
};

// A random tree: each new folder goes below a random one that is not yet at
// the deepest level.
std::vector<Folder> Folders(const Settings& settings, FormTextGenerator& generator) {
    static constexpr std::array<std::string_view, 16> kNames = {
        "Sales",   "Stock",  "Admin",  "Reports", "Dialogs", "Common",  "Setup", "Legacy",
        "Billing", "Import", "Export", "Forms",   "Frames",  "Wizards", "Tools", "Customers",
    };
    std::vector<Folder> folders{{settings.Destination, 0}};
    while (folders.size() < std::max<std::size_t>(1, settings.Files / 10)) {
        const Folder& parent = folders[generator.Pick(folders.size())];
        if (parent.Depth == kDeepestFolder) continue;
        const std::string name = std::string(kNames[generator.Pick(kNames.size())]) + std::to_string(folders.size());
        folders.push_back({parent.Path / name, parent.Depth + 1});
    }
    return folders;
}

// A folder of the projects shape: `Weight` is its share of the form files
// beyond the one that every folder of weight above zero gets, and `Kind` the
// family of names its forms have (an index into kFormNames).
struct ProjectFolder {
    fs::path Path;
    double Weight = 0;
    std::size_t Kind = 0;
};

// What the forms of a kind of folder are called: a prefix for the name of
// the form, or a name that demos and examples use again and again.
struct FormNames {
    std::array<std::string_view, 3> Prefixes;
};
enum : std::size_t { kFormsKind, kFramesKind, kDialogsKind, kDataKind, kReportsKind, kUnitsKind, kDemoKind };
constexpr std::array<FormNames, 7> kFormNames = {{
    {{"frm", "f", "Form"}},
    {{"fra", "fr", "Frame"}},
    {{"dlg", "Dlg", "dlg"}},
    {{"dm", "dm", "DM"}},
    {{"rpt", "qr", "Rep"}},
    {{"u", "U", "un"}},
    {{"Unit1", "Main", "uMain"}},
}};

constexpr std::array<std::string_view, 24> kNouns = {
    "Customer", "Invoice", "Order",   "Stock",   "Login",    "About",   "Settings", "Search",
    "Print",    "Preview", "Address", "Contact", "Main",     "Splash",  "Options",  "Export",
    "Import",   "Backup",  "User",    "Product", "Supplier", "Payment", "Progress", "Browse",
};

class ProjectTreeBuilder {
public:
    ProjectTreeBuilder(const fs::path& root, FormTextGenerator& generator) : root_(root), generator_(generator) {}

    // Adds projects until the tree has about one folder for every 1.4 files.
    std::vector<ProjectFolder> Build(std::size_t files) {
        const std::size_t wanted = std::max<std::size_t>(1, static_cast<std::size_t>(files / 1.4));
        while (folders_.size() < wanted) {
            const std::size_t roll = generator_.Pick(100);
            if (roll < 40)
                AddApplication(root_);
            else if (roll < 75)
                AddLibrary(root_);
            else
                AddExamples(root_);
        }
        return std::move(folders_);
    }

private:
    fs::path Add(const fs::path& parent, std::string_view name, double weight, std::size_t kind) {
        folders_.push_back({parent / name, weight, kind});
        return folders_.back().Path;
    }

    // A name that no other folder below the same root has: project names
    // repeat across a checkout of many projects, so a number tells them apart.
    std::string ProjectName(std::string_view stem) { return std::string(stem) + std::to_string(++projects_); }

    template <std::size_t N>
    std::string_view Any(const std::array<std::string_view, N>& names) {
        return names[generator_.Pick(N)];
    }

    // Source/Forms, Source/Frames and the like, areas of the program below
    // Forms, tests, and now and then component libraries kept with it.
    void AddApplication(const fs::path& parent) {
        static constexpr std::array<std::string_view, 8> kApplications = {"Inventory",  "PointOfSale",  "Payroll",
                                                                          "ClinicDesk", "FleetManager", "LabTracker",
                                                                          "Warehouse",  "Accounting"};
        static constexpr std::array<std::string_view, 3> kSource = {"Source", "src", "Src"};
        static constexpr std::array<std::string_view, 8> kAreas = {"Sales", "Stock",     "Admin",  "Billing",
                                                                   "Setup", "Customers", "Import", "Tools"};
        struct Part {
            std::string_view Name;
            double Weight;
            std::size_t Kind;
        };
        static constexpr std::array<Part, 7> kParts = {{{"Forms", 6, kFormsKind},
                                                        {"Frames", 3, kFramesKind},
                                                        {"Dialogs", 3, kDialogsKind},
                                                        {"DataModules", 1.5, kDataKind},
                                                        {"Reports", 2, kReportsKind},
                                                        {"Units", 0.5, kUnitsKind},
                                                        {"Common", 1, kUnitsKind}}};
        const fs::path application = Add(parent, ProjectName(Any(kApplications)), 0.3, kFormsKind);
        const fs::path source = Add(application, Any(kSource), 0.5, kFormsKind);
        for (const Part& part : kParts) {
            if (!generator_.Chance(60)) continue;
            const fs::path folder = Add(source, part.Name, part.Weight, part.Kind);
            if (part.Kind == kFormsKind)
                for (std::size_t areas = generator_.Pick(5); areas > 0; --areas)
                    Add(folder, std::string(kAreas[generator_.Pick(kAreas.size())]) + std::to_string(areas), 2,
                        kFormsKind);
        }
        if (generator_.Chance(30)) Add(application, "Tests", 0.3, kDemoKind);
        if (generator_.Chance(35)) {
            static constexpr std::array<std::string_view, 4> kVendored = {"ThirdParty", "Vendor", "Lib", "Components"};
            const fs::path vendored = Add(application, Any(kVendored), 0, kUnitsKind);
            for (std::size_t libraries = 1 + generator_.Pick(3); libraries > 0; --libraries) AddLibrary(vendored);
        }
    }

    // Source with a few design-time forms, then demos: one small program a
    // folder, now and then grouped by topic.
    void AddLibrary(const fs::path& parent) {
        static constexpr std::array<std::string_view, 8> kLibraries = {"GridPack",     "ChartKit",       "ReportCore",
                                                                       "DockingSuite", "RibbonControls", "DataAwareX",
                                                                       "VirtualList",  "PrintTools"};
        static constexpr std::array<std::string_view, 3> kDemos = {"Demos", "Samples", "Examples"};
        const fs::path library = Add(parent, ProjectName(Any(kLibraries)), 0, kUnitsKind);
        const fs::path source = Add(library, "Source", 0.5, kDialogsKind);
        if (generator_.Chance(50)) Add(source, "Design", 1, kDialogsKind);
        const fs::path demos = Add(library, Any(kDemos), 0, kDemoKind);
        const bool grouped = generator_.Chance(40);
        for (std::size_t demo = 2 + generator_.Pick(14); demo > 0; --demo) {
            const fs::path under =
                grouped && generator_.Chance(70) ? Add(demos, "Topic" + std::to_string(demo), 0.2, kDemoKind) : demos;
            Add(under, std::string(Any(kNouns)) + "Demo" + std::to_string(demo), 1, kDemoKind);
        }
    }

    // A book's or a course's examples: chapters of one-form programs.
    void AddExamples(const fs::path& parent) {
        static constexpr std::array<std::string_view, 4> kCollections = {"DelphiByExample", "Tutorials", "CodeSnippets",
                                                                         "Course"};
        const fs::path collection = Add(parent, ProjectName(Any(kCollections)), 0, kDemoKind);
        for (std::size_t chapter = 2 + generator_.Pick(8); chapter > 0; --chapter) {
            const fs::path folder = Add(collection, "Chapter" + std::to_string(chapter), 0, kDemoKind);
            for (std::size_t example = 1 + generator_.Pick(8); example > 0; --example)
                Add(folder, std::string(Any(kNouns)) + std::to_string(example), 1, kDemoKind);
        }
    }

    fs::path root_;
    FormTextGenerator& generator_;
    std::vector<ProjectFolder> folders_;
    std::size_t projects_ = 0;
};

// Which folder each file goes to: one file to every folder of weight above
// zero, so no folder stays empty, and the rest by weight.
std::vector<std::size_t> PlaceFiles(const std::vector<ProjectFolder>& folders, std::size_t files,
                                    FormTextGenerator& generator) {
    std::vector<std::size_t> placed;
    std::vector<double> running;
    double total = 0;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        total += folders[index].Weight;
        running.push_back(total);
        if (folders[index].Weight > 0 && placed.size() < files) placed.push_back(index);
    }
    std::uniform_real_distribution<double> draw(0, total);
    while (placed.size() < files) {
        const auto found = std::upper_bound(running.begin(), running.end(), draw(generator.Random()));
        placed.push_back(std::min<std::size_t>(static_cast<std::size_t>(found - running.begin()), folders.size() - 1));
    }
    std::shuffle(placed.begin(), placed.end(), generator.Random());
    return placed;
}

void WriteFile(const fs::path& path, const strakel::bench::Lines& lines, std::string_view lineEnd) {
    std::string bytes;
    for (const std::string& line : lines) bytes.append(line).append(lineEnd);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

int MakeOneFile(const Settings& settings) {
    if (fs::exists(settings.Destination)) {
        std::fprintf(stderr, "make_tree: %s exists\n", settings.Destination.c_str());
        return 1;
    }
    FormTextGenerator generator(settings.Seed);
    WriteFile(settings.Destination, generator.Generate("BigForm", settings.Megabytes * 1'000'000, true),
              settings.LineEnd);
    std::printf("1 file, %ju bytes\n", static_cast<std::uintmax_t>(fs::file_size(settings.Destination)));
    return 0;
}

// Totals of the files written, for the line the program ends with.
struct Written {
    std::size_t Files = 0, Clean = 0, Bytes = 0, Largest = 0;

    void Add(const fs::path& path, bool noise) {
        const std::size_t size = fs::file_size(path);
        ++Files;
        Bytes += size;
        Largest = std::max(Largest, size);
        Clean += noise ? 0 : 1;
    }
};

bool RefuseDestination(const Settings& settings) {
    if (fs::exists(settings.Destination) && !fs::is_empty(settings.Destination)) {
        std::fprintf(stderr, "make_tree: %s exists and is not empty\n", settings.Destination.c_str());
        return true;
    }
    return false;
}

void PrintWritten(const Written& written, std::size_t folders) {
    std::printf("%zu files (%zu without designer noise) in %zu folders, %zu bytes, largest %zu bytes\n", written.Files,
                written.Clean, folders, written.Bytes, written.Largest);
}

int MakeTree(const Settings& settings) {
    if (RefuseDestination(settings)) return 1;
    static constexpr std::array<std::string_view, 5> kPrefixes = {"frm", "dlg", "fra", "dm", "rpt"};
    FormTextGenerator generator(settings.Seed);
    const std::vector<Folder> folders = Folders(settings, generator);
    for (const Folder& folder : folders) fs::create_directories(folder.Path);

    Written written;
    for (std::size_t size : FileSizes(settings, kFewFoldersSizes, generator)) {
        // The running number keeps stems unique, so no two files share a
        // backup name.
        const std::string stem =
            std::string(kPrefixes[generator.Pick(kPrefixes.size())]) + "Form" + std::to_string(written.Files + 1);
        const bool noise = !generator.Chance(3);
        const strakel::bench::Lines lines = generator.Generate(stem, size, noise);
        const fs::path path =
            folders[generator.Pick(folders.size())].Path / (stem + (generator.Chance(5) ? ".DFM" : ".dfm"));
        WriteFile(path, lines, settings.LineEnd);
        written.Add(path, noise);
    }
    PrintWritten(written, folders.size());
    return 0;
}

int MakeProjectTree(const Settings& settings) {
    if (RefuseDestination(settings)) return 1;
    FormTextGenerator generator(settings.Seed);
    fs::create_directories(settings.Destination);
    const std::vector<ProjectFolder> folders =
        ProjectTreeBuilder(settings.Destination, generator).Build(settings.Files);
    for (const ProjectFolder& folder : folders) fs::create_directories(folder.Path);

    // Names repeat across folders (every demo has its Unit1) but not within
    // one, whatever their case, so no two files of a folder share a backup
    // name.
    std::vector<std::set<std::string>> taken(folders.size());
    const std::vector<std::size_t> placed = PlaceFiles(folders, settings.Files, generator);
    const std::vector<std::size_t> sizes = FileSizes(settings, kProjectSizes, generator);
    Written written;
    for (std::size_t index = 0; index < placed.size(); ++index) {
        const ProjectFolder& folder = folders[placed[index]];
        const FormNames& names = kFormNames[folder.Kind];
        std::string stem = std::string(names.Prefixes[generator.Pick(names.Prefixes.size())]) +
                           (folder.Kind == kDemoKind ? "" : std::string(kNouns[generator.Pick(kNouns.size())]));
        std::string folded = stem;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!taken[placed[index]].insert(folded).second) {
            int number = 2;
            while (!taken[placed[index]].insert(folded + std::to_string(number)).second) ++number;
            stem += std::to_string(number);
        }
        const bool noise = !generator.Chance(3);
        const strakel::bench::Lines lines = generator.Generate(stem, sizes[index], noise);
        const fs::path path = folder.Path / (stem + (generator.Chance(5) ? ".DFM" : ".dfm"));
        WriteFile(path, lines, settings.LineEnd);
        written.Add(path, noise);
    }
    PrintWritten(written, folders.size() + 1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: make_tree DEST [--files N] [--megabytes M] [--seed S] "
                     "[--line-ends crlf|lf|cr] [--shape few-folders|projects] [--one-file]\n");
        return 2;
    }
    try {
        if (settings.OneFile) return MakeOneFile(settings);
        return settings.Projects ? MakeProjectTree(settings) : MakeTree(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_tree: %s\n", error.what());
        return 1;
    }
}
