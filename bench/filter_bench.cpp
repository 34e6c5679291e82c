// Throughput of the filter over about 1 MB of form text, with 1, 10 and 100
// names that occur in the text and with as many that occur nowhere: over its
// bytes as a run filters a file and builds its new text. The text is made
// as lines and joined with the tests' support library.

#include "FormTextGenerator.h"
#include "FormText.h"
#include "PropertyFilter.h"
#include "TestApi.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using strakel::TextLines;
using strakel::bench::kDesignerNoise;
using strakel::bench::kSimpleProperties;

struct BenchText {
    TextLines Lines;
    std::string Bytes;  // as on disk, CR LF included
};

// Made once with a fixed seed, so that every run filters the same text.
const BenchText& FormText() {
    static const BenchText text = [] {
        BenchText made{strakel::bench::FormTextGenerator(20260101).Generate("frmCustomers", 1 << 20, true), {}};
        made.Bytes = strakel::JoinFormText(made.Lines);
        return made;
    }();
    return text;
}

enum class NameSet { Matching, Absent };

// The first `count` names: designer noise first, then other properties of the
// text. The absent names look like real ones ("LeftEx") but occur nowhere.
TextLines Names(NameSet set, std::size_t count) {
    TextLines names(kDesignerNoise.begin(), kDesignerNoise.end());
    for (const auto& property : kSimpleProperties) names.emplace_back(property.Name);
    names.resize(count);
    if (set == NameSet::Absent)
        for (std::string& name : names) name += "Ex";
    return names;
}

void Report(benchmark::State& state, NameSet set, std::size_t bytes, std::size_t removed) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["removed"] = static_cast<double>(removed);
    if (set == NameSet::Absent && removed != 0) state.SkipWithError("an absent name matched a line");
}

void BM_FilterFormBytes(benchmark::State& state, NameSet set) {
    const BenchText& text = FormText();
    const strakel::PropertyPatterns patterns(
        strakel::NamePatternsOf(Names(set, static_cast<std::size_t>(state.range(0))), false),
        strakel::UpperCaseTable::FromLocale());
    std::size_t removed = 0;
    for (auto _ : state) {
        strakel::FormTextBuilder kept;
        removed = patterns.FilterFormBytes(text.Bytes, kept);
        std::string output = kept.Build();
        benchmark::DoNotOptimize(output);
    }
    Report(state, set, text.Bytes.size(), removed);
}

BENCHMARK_CAPTURE(BM_FilterFormBytes, matching, NameSet::Matching)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK_CAPTURE(BM_FilterFormBytes, absent, NameSet::Absent)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
