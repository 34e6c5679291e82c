// Writes a seeded tree of text form files for whole-run timings:
//   make_tree DEST [--files N] [--megabytes M] [--seed S] [--line-ends crlf|lf|cr]
// Folders nest up to five levels; sizes spread from a few KB to a few hundred
// KB, with about one file in a thousand near 1 MB, so that the largest file
// stays the same whatever the tree's size. Nearly every form carries designer
// noise (Explicit*, DesignSize, PixelsPerInch, ...); about 3 % are clean.
// With --one-file, DEST is instead a single form file of M megabytes, for
// the peak memory of one large file.

#include "FormTextGenerator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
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
};

constexpr std::size_t kSmallest = 3'000;
constexpr std::size_t kLargestOrdinary = 400'000;
constexpr std::size_t kLarge = 1'000'000;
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
            if (!ParseNumber(argv[++index], settings.Files))
                return false;
        } else if (argument == "--megabytes" && hasValue) {
            if (!ParseNumber(argv[++index], settings.Megabytes))
                return false;
        } else if (argument == "--seed" && hasValue) {
            if (!ParseNumber(argv[++index], settings.Seed))
                return false;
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
std::vector<std::size_t> FileSizes(const Settings& settings, FormTextGenerator& generator) {
    const std::size_t largeCount = std::max<std::size_t>(1, settings.Files / 1000);
    std::vector<std::size_t> sizes(settings.Files);
    std::vector<double> shape(settings.Files);
    std::lognormal_distribution<double> spread(0.0, 1.0);
    for (double& value : shape)
        value = spread(generator.Random());

    const double target = static_cast<double>(settings.Megabytes) * 1e6 - static_cast<double>(largeCount * kLarge);
    auto scaled = [&](double factor, std::size_t index) {
        return std::clamp(static_cast<std::size_t>(shape[index] * factor), kSmallest, kLargestOrdinary);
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
        sizes[index] = index < largeCount ? kLarge : scaled(low, index);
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
        "Sales", "Stock", "Admin", "Reports", "Dialogs", "Common", "Setup", "Legacy",
        "Billing", "Import", "Export", "Forms", "Frames", "Wizards", "Tools", "Customers",
    };
    std::vector<Folder> folders{{settings.Destination, 0}};
    while (folders.size() < std::max<std::size_t>(1, settings.Files / 10)) {
        const Folder& parent = folders[generator.Pick(folders.size())];
        if (parent.Depth == kDeepestFolder)
            continue;
        const std::string name = std::string(kNames[generator.Pick(kNames.size())]) + std::to_string(folders.size());
        folders.push_back({parent.Path / name, parent.Depth + 1});
    }
    return folders;
}

void WriteFile(const fs::path& path, const strakel::bench::Lines& lines, std::string_view lineEnd) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes.append(line).append(lineEnd);
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.string());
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

int MakeTree(const Settings& settings) {
    if (fs::exists(settings.Destination) && !fs::is_empty(settings.Destination)) {
        std::fprintf(stderr, "make_tree: %s exists and is not empty\n", settings.Destination.c_str());
        return 1;
    }
    static constexpr std::array<std::string_view, 5> kPrefixes = {"frm", "dlg", "fra", "dm", "rpt"};
    FormTextGenerator generator(settings.Seed);
    const std::vector<Folder> folders = Folders(settings, generator);
    for (const Folder& folder : folders)
        fs::create_directories(folder.Path);

    std::size_t bytes = 0, largest = 0, clean = 0, index = 0;
    for (std::size_t size : FileSizes(settings, generator)) {
        // The running number keeps stems unique, so no two files share a
        // backup name.
        const std::string stem = std::string(kPrefixes[generator.Pick(kPrefixes.size())]) + "Form" + std::to_string(++index);
        const bool noise = !generator.Chance(3);
        const strakel::bench::Lines lines = generator.Generate(stem, size, noise);
        const fs::path path = folders[generator.Pick(folders.size())].Path / (stem + (generator.Chance(5) ? ".DFM" : ".dfm"));
        WriteFile(path, lines, settings.LineEnd);
        const std::size_t written = fs::file_size(path);
        bytes += written;
        largest = std::max(largest, written);
        clean += noise ? 0 : 1;
    }
    std::printf("%zu files (%zu without designer noise) in %zu folders, %zu bytes, largest %zu bytes\n",
                index, clean, folders.size(), bytes, largest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: make_tree DEST [--files N] [--megabytes M] [--seed S] "
                             "[--line-ends crlf|lf|cr] [--one-file]\n");
        return 2;
    }
    try {
        return settings.OneFile ? MakeOneFile(settings) : MakeTree(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_tree: %s\n", error.what());
        return 1;
    }
}
