// Binary form files turned into the designer's text: every value type, the
// way back by the format's own rules, and streams that must not be
// converted.

#include "BinaryForm.h"
#include "FormReader.h"
#include "FormStreamWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cfloat>
#include <random>
#include <string>
#include <vector>

namespace strakel {
namespace {

using namespace std::string_literals;
using namespace strakel::testing;

// The text of Form1 holding these lines, each followed by CR LF.
std::string FormText(const std::vector<std::string>& lines) {
    std::string text = "object Form1: TForm1\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    return text + "end\r\n";
}

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

std::string Bytes(std::size_t count) {
    std::string data;
    for (std::size_t i = 0; i < count; ++i) data += static_cast<char>(i);
    return data;
}

// The 10-byte float of a mantissa (with its integer bit) and a biased
// exponent.
std::string ExtendedBits(std::uint64_t mantissa, unsigned signAndExponent) {
    return Type(vaExtended) + LittleEndian(mantissa, 8) + LittleEndian(signAndExponent, 2);
}

struct StreamCase {
    const char* What;
    std::string Stream;
    std::string Text;
};

// Streams as the format's rules write them: converted and written back,
// each gives itself.
const std::vector<StreamCase>& RoundTripCases() {
    static const std::vector<StreamCase> cases = {
        {"integers of every width",
         Form(Property("A", Int8(8)) + Property("B", Int8(-128)) + Property("C", Int16(1000)) +
              Property("D", Int16(-32768)) + Property("E", Int32(100000)) + Property("F", Int32(INT32_MIN)) +
              Property("G", Int64(std::int64_t{1} << 40)) + Property("H", Int64(INT64_MIN))),
         FormText({"  A = 8", "  B = -128", "  C = 1000", "  D = -32768", "  E = 100000", "  F = -2147483648",
                   "  G = 1099511627776", "  H = -9223372036854775808"})},
        {"10-byte floats, fixed and scientific",
         Form(Property("A", Extended(0.5L)) + Property("B", Extended(-3.75L)) + Property("C", Extended(0.1L)) +
              Property("D", Extended(1.25e20L)) + Property("E", Extended(0.00001L)) + Property("F", Extended(1e-6L)) +
              Property("G", Extended(123456.789L)) + Property("H", Extended(2.5e-300L)) +
              Property("I", ExtendedBits(1, 0))),
         FormText({"  A = 0.5", "  B = -3.75", "  C = 0.1", "  D = 1.25E20", "  E = 0.00001", "  F = 1E-6",
                   "  G = 123456.789", "  H = 2.5E-300", "  I = 3.64519953188247E-4951"})},
        {"singles, currency and dates carry their suffix",
         Form(Property("A", Single(0.1f)) + Property("B", Single(2.0f)) + Property("C", Currency(15000)) +
              Property("D", Currency(-1)) + Property("E", Date(45000.5)) + Property("F", Date(0.25))),
         FormText(
             {"  A = 0.100000001490116s", "  B = 2s", "  C = 15000c", "  D = -1c", "  E = 45000.5d", "  F = 0.25d"})},
        {"short strings with their escapes",
         Form(Property("A", String8("")) + Property("B", String8("Hello")) + Property("C", String8("It's")) +
              Property("D", String8("a\r\nb")) + Property("E", String8("caf\xE9")) + Property("F", String8("\x7F")) +
              Property("G", String8("#'"))),
         FormText({"  A = ''", "  B = 'Hello'", "  C = 'It'#39's'", "  D = 'a'#13#10'b'", "  E = 'caf'#233",
                   "  F = #127", "  G = '#'#39"})},
        {"a string of a full line stays on the property's line", Form(Property("Caption", String8(Repeat('a', 64)))),
         FormText({"  Caption = '" + Repeat('a', 64) + "'"})},
        {"a longer string starts on a line of its own and breaks every 64 characters",
         Form(Property("Caption", String8(Repeat('a', 65)))),
         FormText({"  Caption = ", "    '" + Repeat('a', 64) + "' +", "    'a'"})},
        {"an escape counts as one character of its line",
         Form(Property("Hint", String8(Repeat('a', 63) + "\x01" + "bc"))),
         FormText({"  Hint = ", "    '" + Repeat('a', 63) + "'#1 +", "    'bc'"})},
        {"a long string", Form(Property("Text", LString(Repeat('x', 300)))),
         FormText({"  Text = ", "    '" + Repeat('x', 64) + "' +", "    '" + Repeat('x', 64) + "' +",
                   "    '" + Repeat('x', 64) + "' +", "    '" + Repeat('x', 64) + "' +",
                   "    '" + Repeat('x', 44) + "'"})},
        {"wide strings, surrogates as two escapes",
         Form(Property("A", WString(u"\u03A9abc")) + Property("B", WString(u"\U0001F600")) +
              Property("C", WString(u"x\u20AC'"))),
         FormText({"  A = #937'abc'", "  B = #55357#56832", "  C = 'x'#8364#39"})},
        {"identifiers and the constants",
         Form(Property("Color", Ident("clBtnFace")) + Property("A", Type(vaFalse)) + Property("B", Type(vaTrue)) +
              Property("C", Type(vaNil)) + Property("D", Type(vaNull))),
         FormText({"  Color = clBtnFace", "  A = False", "  B = True", "  C = nil", "  D = Null"})},
        {"sets", Form(Property("A", Set({})) + Property("Font.Style", Set({"fsBold", "fsItalic"}))),
         FormText({"  A = []", "  Font.Style = [fsBold, fsItalic]"})},
        {"lists, one value a line, nested",
         Form(Property("A", List({})) + Property("Items.Strings", List({String8("a"), String8("b")})) +
              Property("Data", List({List({Int8(1), Int8(2)}), Int8(3)}))),
         FormText({"  A = ()", "  Items.Strings = (", "    'a'", "    'b')", "  Data = (", "    (", "      1",
                   "      2)", "    3)"})},
        {"a long string in a list", Form(Property("Lines", List({String8(Repeat('q', 70))}))),
         FormText({"  Lines = (", "    ", "      '" + Repeat('q', 64) + "' +", "      'qqqqqq')"})},
        {"binary data: short on the line, 32 bytes and more in rows",
         Form(Property("A", Binary("")) + Property("B", Binary("\x0A\x0B\xFF")) + Property("C", Binary(Bytes(32))) +
              Property("D", Binary(Bytes(40)))),
         FormText({"  A = {}", "  B = {0A0BFF}", "  C = {",
                   "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F}", "  D = {",
                   "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "    2021222324252627}"})},
        {"collections with and without order values",
         Form(Property("A", Type(vaCollection) + '\0') +
              Property("Columns", Type(vaCollection) + List({Property("Width", Int8(10))}) + Int8(3) +
                                      List({Property("Width", Int8(20)) + Property("Title", String8("x"))}) + '\0')),
         FormText({"  A = <>", "  Columns = <", "    item", "      Width = 10", "    end", "    item [3]",
                   "      Width = 20", "      Title = 'x'", "    end>"})},
        {"a collection in a collection item",
         Form(Property("Bands",
                       Type(vaCollection) +
                           List({Property("Columns", Type(vaCollection) + List({Property("Width", Int8(1))}) + '\0')}) +
                           '\0')),
         FormText({"  Bands = <", "    item", "      Columns = <", "        item", "          Width = 1",
                   "        end>", "    end>"})},
        {"child objects: object, inherited, inline, order index, no name",
         "TPF0"s + Object("TForm1", "Form1", Property("Caption", String8("x")),
                          Object("TButton", "Button1", Property("Left", Int8(1))) +
                              Object("TPanel", "Panel1", "", Object("TLabel", "Label1", ""), "\xF3\x02\x02"s) +
                              Object("TFrame1", "Frame1", "", "", "\xF4"s) +
                              Object("TButton", "Button2", "", "", "\xF2\x02\x00"s) + Object("TTimer", "", "")),
         "object Form1: TForm1\r\n"
         "  Caption = 'x'\r\n"
         "  object Button1: TButton\r\n"
         "    Left = 1\r\n"
         "  end\r\n"
         "  inherited Panel1: TPanel [2]\r\n"
         "    object Label1: TLabel\r\n"
         "    end\r\n"
         "  end\r\n"
         "  inline Frame1: TFrame1\r\n"
         "  end\r\n"
         "  object Button2: TButton [0]\r\n"
         "  end\r\n"
         "  object TTimer\r\n"
         "  end\r\n"
         "end\r\n"},
        {"an inherited root", "TPF0"s + Object("TForm2", "Form2", Property("Tag", Int8(1)), "", "\xF1"s),
         "inherited Form2: TForm2\r\n  Tag = 1\r\nend\r\n"},
    };
    return cases;
}

// The text is the designer's, and reads back as a form with the text
// form's own reader.
TEST(BinaryFormToText, WritesEveryValueTypeAsTheDesigner) {
    for (const StreamCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.What);
        const std::string text = BinaryFormToText(c.Stream);
        EXPECT_EQ(text, c.Text);
        EXPECT_TRUE(ReadForm(text));
    }
}

TEST(BinaryFormToText, TextWrittenBackGivesTheStream) {
    for (const StreamCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(TextToStream::Convert(BinaryFormToText(c.Stream)), c.Stream);
    }
}

TEST(BinaryFormToText, SpellsWhatTheTextFormWritesOtherwise) {
    const StreamCase cases[] = {
        {"integers in wider types than they need", Form(Property("A", Int32(5)) + Property("B", Int16(-1))),
         FormText({"  A = 5", "  B = -1"})},
        {"integral floats lose their point", Form(Property("A", Extended(2.0L)) + Property("B", Extended(0.0L))),
         FormText({"  A = 2", "  B = 0"})},
        {"negative zero", Form(Property("A", ExtendedBits(0, 0x8000))), FormText({"  A = 0"})},
        {"fixed notation ends at 15 digits before the point",
         Form(Property("A", Extended(999999999999999.0L)) + Property("B", Extended(1e15L)) +
              Property("C", Extended(123456789012345678.0L))),
         FormText({"  A = 999999999999999", "  B = 1E15", "  C = 1.23456789012346E17"})},
        {"fixed notation begins at 0.00001",
         Form(Property("A", Extended(0.000015L)) + Property("B", Extended(0.0000099L))),
         FormText({"  A = 0.000015", "  B = 9.9E-6"})},
        {"rounding to 15 digits carries into the exponent",
         Form(Property("A", Extended(0.99999999999999999L)) + Property("B", Extended(9.9999999999999999e20L))),
         FormText({"  A = 1", "  B = 1E21"})},
        {"a value halfway between two of 15 digits rounds away from zero",
         Form(Property("A", Single(-277.8179931640625f))), FormText({"  A = -277.817993164063s"})},
        {"the largest 10-byte float", Form(Property("A", Extended(LDBL_MAX))),
         FormText({"  A = 1.18973149535723E4932"})},
        {"doubles are spelled as the 10-byte floats",
         Form(Property("A", Double(0.5)) + Property("B", Double(1e300)) + Property("C", Double(-DBL_MIN))),
         FormText({"  A = 0.5", "  B = 1E300", "  C = -2.2250738585072E-308"})},
        {"the largest currency the text can hold", Form(Property("A", Currency(9223372036854774999))),
         FormText({"  A = 9.22337203685477E18c"})},
        {"wide strings of ASCII", Form(Property("A", WString(u"abc"))), FormText({"  A = 'abc'"})},
        {"UTF-8 strings as their UTF-16 characters",
         Form(Property("A", Utf8String("caf\xC3\xA9")) + Property("B", Utf8String("\xF0\x9F\x98\x80")) +
              Property("C", Utf8String(""))),
         FormText({"  A = 'caf'#233", "  B = #55357#56832", "  C = ''"})},
        {"inherited and inline together",
         "TPF0"s + Object("TForm1", "Form1", "", Object("TFrame1", "Frame1", "", "", "\xF5"s)),
         "object Form1: TForm1\r\n  inherited Frame1: TFrame1\r\n  end\r\nend\r\n"},
        {"an order index of 32 bits", "TPF0"s + Object("TForm1", "Form1", "", "", "\xF2"s + Int32(7)),
         "object Form1: TForm1 [7]\r\nend\r\n"},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string text = BinaryFormToText(c.Stream);
        EXPECT_EQ(text, c.Text);
        EXPECT_TRUE(ReadForm(text));
    }
}

// The 16-bit resource header: type RT_RCDATA, the name, flags, the size.
std::string ResourceHeader(const std::string& name, std::size_t size) {
    return "\xFF\x0A\x00"s + name + "\x30\x10"s + LittleEndian(size, 4);
}

TEST(BinaryFormToText, ReadsTheStreamBehindAResourceHeader) {
    const std::string stream = Form(Property("Left", Int8(8)));
    for (const std::string& name : {"TFORM1\0"s, "\xFF\x01\x00"s, "\0"s}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(BinaryFormToText(ResourceHeader(name, stream.size()) + stream), FormText({"  Left = 8"}));
    }
}

struct BadStream {
    const char* What;
    std::string Stream;
    std::size_t Offset;
    const char* Problem;
};

TEST(BinaryFormToText, RefusesWhatItCannotWriteAsText) {
    const std::string good = Form(Property("Left", Int8(8)));
    const std::string header = ResourceHeader("TFORM1\0"s, good.size());
    const BadStream cases[] = {
        {"an empty file", "", 0, "cut off"},
        {"another signature", "TPF1" + good.substr(4), 0, "signature"},
        {"a text form", "object Form1: TForm1\r\nend\r\n", 0, "signature"},
        {"bytes after the end", good + "x", good.size(), "bytes left"},
        {"an unknown value type", Form(Property("A", "\x16\x01"s)), 19, "unknown value type 22"},
        {"a name with a blank", Form(Property("Le ft", Int8(1))), 17, "name"},
        {"a name opening with a digit", "TPF0"s + Object("1Form", "Form1", ""), 4, "name"},
        {"a property named as a word of the text", Form(Property("End", Int8(1))), 17, "property name"},
        {"a property whose first part is a word of the text", Form(Property("Inline.Tag", Int8(1))), 17,
         "property name"},
        {"a name that is a dot", Form(Property(".", Int8(1))), 17, "name"},
        {"a name with an empty part", Form(Property("Font..Name", Int8(1))), 17, "name"},
        {"a name ending with a dot", Form(Property("Font.", Int8(1))), 17, "name"},
        {"a part opening with a digit", Form(Property("Font.1", Int8(1))), 17, "name"},
        {"a dotted class name", "TPF0"s + Object("Vcl.TForm", "Form1", ""), 4, "name"},
        {"an identifier opening with a dot", Form(Property("A", Ident(".x"))), 20, "name"},
        {"an empty identifier", Form(Property("A", Ident(""))), 20, "name"},
        {"a single NaN", Form(Property("A", Type(vaSingle) + "\x00\x00\xC0\x7F"s)), 19, "float"},
        {"a date of infinity", Form(Property("A", Date(HUGE_VAL))), 19, "float"},
        {"an unnormal 10-byte float", Form(Property("A", ExtendedBits(1, 0x3FFF))), 19, "float"},
        {"a currency beyond what the text reads back", Form(Property("A", Currency(INT64_MIN))), 19, "currency"},
        {"unknown filer flags", "TPF0\xF8"s + Object("TForm1", "Form1", ""), 4, "filer flags"},
        {"an order index that is no integer", "TPF0\xF2"s + Ident("x") + Object("TForm1", "Form1", ""), 5, "integer"},
        {"malformed UTF-8", Form(Property("A", Utf8String("ab\xC3\x28"))), 26, "UTF-8"},
        {"an overlong UTF-8 form", Form(Property("A", Utf8String("\xC0\xAF"))), 24, "UTF-8"},
        {"a UTF-8 surrogate", Form(Property("A", Utf8String("\xED\xA0\x80"))), 24, "UTF-8"},
        {"a collection item without its list", Form(Property("A", Type(vaCollection) + Int8(1) + Ident("x"))), 22,
         "collection item"},
        {"lists nested beyond reason", Form(Property("A", Repeat('\x01', 300) + Repeat('\0', 300))), 274,
         "nested too deeply"},
        {"a string longer than the stream", Form(Property("A", Type(vaLString) + "\xFF\xFF\xFF\xFF"s)), 26, "cut off"},
        {"a resource larger than the file", header + good.substr(0, good.size() - 1), header.size() + good.size() - 1,
         "cut off"},
        {"a resource shorter than its stream", ResourceHeader("TFORM1\0"s, good.size() - 1) + good,
         header.size() + good.size() - 1, "cut off"},
        {"bytes after the resource", header + good + "\x1A", header.size() + good.size(),
         "after the end of the resource"},
        {"a resource name without its end", "\xFF\x0A\x00TFORM1"s, 9, "cut off"},
    };
    for (const BadStream& c : cases) {
        SCOPED_TRACE(c.What);
        try {
            BinaryFormToText(c.Stream);
            ADD_FAILURE() << "converted";
        } catch (const BinaryFormError& error) {
            EXPECT_EQ(error.Offset(), c.Offset);
            EXPECT_NE(std::string(error.what()).find(c.Problem), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("at offset " + std::to_string(c.Offset)), std::string::npos);
        }
    }
}

TEST(BinaryFormToText, EveryStreamCutShortSaysWhereItEnds) {
    for (const StreamCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.What);
        for (std::size_t size = 0; size < c.Stream.size(); ++size) {
            try {
                BinaryFormToText(std::string_view(c.Stream).substr(0, size));
                ADD_FAILURE() << "converted when cut to " << size;
            } catch (const BinaryFormError& error) {
                EXPECT_EQ(error.Offset(), size) << error.what();
            }
        }
    }
}

// Any bytes: a conversion or an error inside the bytes, never a crash or a
// hang; and whatever is converted reads back as a form, with the text
// form's reader and by the format's rules, and its stream converts to the
// same text again.
TEST(BinaryFormToText, AnyBytesGiveReadableTextOrAnError) {
    std::mt19937_64 random(20261225);
    std::vector<std::string> seeds;
    for (const StreamCase& c : RoundTripCases()) seeds.push_back(c.Stream);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::size_t converted = 0;
    for (unsigned round = 0; round < 200000 && std::chrono::steady_clock::now() < deadline; ++round) {
        std::string bytes = seeds[random() % seeds.size()];
        if (round % 10 == 0) {
            // Random bytes behind the signature.
            bytes.resize(4 + random() % 200);
            for (std::size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random() % 24);
        }
        for (unsigned edits = 1 + random() % 4; edits-- > 0 && !bytes.empty();) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<char>(random()); break;
            case 1: bytes[at] = static_cast<char>(random() % 24); break;
            case 2: bytes.insert(at, 1, static_cast<char>(random())); break;
            case 3: bytes.erase(at, 1 + random() % 8); break;
            }
        }
        std::string text;
        try {
            text = BinaryFormToText(bytes);
        } catch (const BinaryFormError& error) {
            ASSERT_LE(error.Offset(), bytes.size());
            continue;
        }
        ++converted;
        ASSERT_TRUE(ReadForm(text)) << text;
        std::string again;
        ASSERT_NO_THROW(again = BinaryFormToText(TextToStream::Convert(text))) << text;
        ASSERT_EQ(again, text);
    }
    EXPECT_GT(converted, 0u);
}

}  // namespace
}  // namespace strakel
