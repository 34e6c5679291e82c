// Throughput of turning a binary form stream of about 1 MB into its text:
// a designer-like form (nested components with integers, identifiers,
// sets, captions, string lists, collections, a few floats, and picture
// data of a few kilobytes each), and streams of one kind of value alone.
// Bytes per second count the stream's bytes.

#include "BinaryForm.h"
#include "FormStreamWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace strakel::testing;

enum class Mix { Designer, Strings, Binary, Floats };

// One component's properties, and its children down to `depth`.
std::string Component(Mix mix, std::mt19937& random, int depth, int& count) {
    const std::string name = "Control" + std::to_string(++count);
    std::string properties;
    switch (mix) {
    case Mix::Designer: {
        properties += Property("Left", Integer(random() % 800)) + Property("Top", Integer(random() % 600)) +
                      Property("Width", Integer(random() % 400)) + Property("Height", Integer(random() % 40000)) +
                      Property("Anchors", Set({"akLeft", "akTop", "akRight"})) +
                      Property("Font.Color", Ident("clWindowText")) + Property("Font.Name", String8("Tahoma")) +
                      Property("Font.Style", Set({"fsBold"})) + Property("ParentFont", Type(vaFalse)) +
                      Property("TabOrder", Integer(count % 50)) +
                      Property("Caption", String8("Caption of " + name + " & more")) +
                      Property("Hint", String8("A longer hint for " + name + ", which the designer writes on " +
                                               "lines of its own since it is longer than a line")) +
                      Property("Margins.Left", Integer(3)) + Property("DesignSize", List({Integer(240), Integer(57)}));
        if (count % 4 == 0)
            properties += Property("Lines.Strings", List({String8("first line"), String8("second line, a bit longer"),
                                                          String8("it's the third")}));
        if (count % 8 == 0) properties += Property("Scale", Extended(1.25L)) + Property("Ratio", Single(0.75f));
        if (count % 6 == 0)
            properties +=
                Property("Columns",
                         Type(vaCollection) +
                             List({Property("Width", Integer(64)) + Property("Title.Caption", String8("Column"))}) +
                             List({Property("Width", Integer(120)) + Property("Title.Caption", String8("Other"))}) +
                             '\0');
        if (count % 16 == 0) {
            std::string picture(2048 + random() % 4096, '\0');
            for (char& byte : picture) byte = static_cast<char>(random());
            properties += Property("Picture.Data", Binary(picture));
        }
        break;
    }
    case Mix::Strings:
        for (int i = 0; i < 8; ++i)
            properties += Property("Text" + std::to_string(i),
                                   String8("Some words of text, a quote ' and a tab\t, " + std::to_string(random())));
        break;
    case Mix::Binary: {
        std::string data(4096, '\0');
        for (char& byte : data) byte = static_cast<char>(random());
        properties += Property("Data", Binary(data));
        break;
    }
    case Mix::Floats:
        for (int i = 0; i < 16; ++i) {
            const double value = static_cast<double>(random()) / 1000.0;
            const std::string number = std::to_string(i);
            properties += Property(std::string("E").append(number), Extended(static_cast<long double>(value)));
            properties += Property(std::string("D").append(number), Date(value));
            properties += Property(std::string("S").append(number), Single(static_cast<float>(value)));
        }
        break;
    }
    std::string children;
    if (depth > 0)
        for (int i = 0; i < 3; ++i) children += Component(mix, random, depth - 1, count);
    return Object(count % 2 == 0 ? "TPanel" : "TButton", name, properties, children);
}

// About `size` bytes of stream, made once with a fixed seed.
std::string MakeStream(Mix mix, std::size_t size) {
    std::mt19937 random(20261225);
    int count = 0;
    std::string children;
    while (children.size() < size) children += Component(mix, random, 3, count);
    return std::string("TPF0").append(Object("TForm1", "Form1", Property("Caption", String8("Main")), children));
}

void BM_BinaryFormToText(benchmark::State& state, Mix mix) {
    const std::string stream = MakeStream(mix, 1 << 20);
    std::size_t textSize = 0;
    for (auto _ : state) {
        std::string text = strakel::BinaryFormToText(stream);
        textSize = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
    state.counters["text_bytes"] = static_cast<double>(textSize);
}

BENCHMARK_CAPTURE(BM_BinaryFormToText, designer, Mix::Designer);
BENCHMARK_CAPTURE(BM_BinaryFormToText, strings, Mix::Strings);
BENCHMARK_CAPTURE(BM_BinaryFormToText, binary, Mix::Binary);
BENCHMARK_CAPTURE(BM_BinaryFormToText, floats, Mix::Floats);

}  // namespace
