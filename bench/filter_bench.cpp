// Throughput of FilterFormText over about 1 MB of form text, with 1, 10 and
// 100 names that occur in the text and with as many that occur nowhere.

#include "FormTextGenerator.h"
#include "PropertyFilter.h"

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
    std::size_t Bytes = 0;  // on disk, CR LF included
};

// Made once with a fixed seed, so that every run filters the same text.
const BenchText& FormText() {
    static const BenchText text = [] {
        BenchText made{strakel::bench::FormTextGenerator(20260101).Generate("frmCustomers", 1 << 20, true), 0};
        for (const std::string& line : made.Lines)
            made.Bytes += line.size() + 2;
        return made;
    }();
    return text;
}

enum class NameSet { Matching, Absent };

// The first `count` names: designer noise first, then other properties of the
// text. The absent names look like real ones ("LeftEx") but occur nowhere.
TextLines Names(NameSet set, std::size_t count) {
    TextLines names(kDesignerNoise.begin(), kDesignerNoise.end());
    for (const auto& property : kSimpleProperties)
        names.emplace_back(property.Name);
    names.resize(count);
    if (set == NameSet::Absent)
        for (std::string& name : names)
            name += "Ex";
    return names;
}

void BM_FilterFormText(benchmark::State& state, NameSet set) {
    const BenchText& text = FormText();
    const TextLines names = Names(set, static_cast<std::size_t>(state.range(0)));
    std::size_t removed = 0;
    for (auto _ : state) {
        strakel::FilterResult result = strakel::FilterFormText(text.Lines, names);
        removed = result.RemovedCount;
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.Bytes));
    state.counters["removed"] = static_cast<double>(removed);
    if (set == NameSet::Absent && removed != 0)
        state.SkipWithError("an absent name matched a line");
}

BENCHMARK_CAPTURE(BM_FilterFormText, matching, NameSet::Matching)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK_CAPTURE(BM_FilterFormText, absent, NameSet::Absent)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
