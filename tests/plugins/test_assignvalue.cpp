// AssignValue: every function on a table of its edge values, the hand-back
// into variables, the file functions on LF, CR LF and CR files, and the
// dialog that shows only the rows a function reads.
#include "AssignValue.h"
#include "Dialog.h"

#include "plugins/framework/NumberText.h"
#include "plugins/framework/SetupHooks.h"
#include "plugins/framework/TextLines.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

using corvane::plugins::assignvalue::AssignValueCommand;
using namespace corvane::plugin;
using corvane::plugins::assignvalue::AssignValueDialog;
using corvane::plugins::assignvalue::AssignValueForm;
using corvtest::PluginCase;

namespace {

// Start of the warnings that name a function; "1|" is the level, which leaves the error flag
// unset. The warning for an unknown function is spelt with a hyphen, WARNING_ASSIGN-VALUE, so
// those rows write it out in full.
const QString kWarn = QStringLiteral("1|WARNING_ASSIGNVALUE: ");

// One function call: its result in local variable 1, or the message it gave.
struct Call {
    // The function and its three data fields go in as parameters 3 to 6, after the fixed "Local"
    // and "1".
    QString function, d1, d2, d3;
    QString result;  // the value written
    QString message; // when set: the only message, and nothing written
};

// Runs each row through one shared command object, so anything a call left behind in the command
// would show up in a later row. The trace names the function and its data, because a failure
// inside the loop would otherwise point at the same line for every row.
void runCalls(std::initializer_list<Call> calls)
{
    AssignValueCommand cmd;
    for (const Call &c : calls) {
        SCOPED_TRACE((c.function + " [" + c.d1 + "] [" + c.d2 + "] [" + c.d3 + "]").toStdString());
        const auto out = corvtest::runPlugin(cmd, "AssignValue", {"Local", "1", c.function, c.d1, c.d2, c.d3});
        // An empty message marks a row that must succeed silently. The whole map is compared, so a
        // row that expects "" still needs variable 1 to be written: {{1, ""}} is not equal to an
        // empty map.
        if (c.message.isEmpty()) {
            EXPECT_EQ(out.messages, QStringList());
            EXPECT_FALSE(out.error);
            EXPECT_EQ(out.localVariables, (std::map<int, QString>{{1, c.result}}));
        } else {
            EXPECT_EQ(out.messages, QStringList{c.message});
            // The level at the start of the message decides the flag: a "2|" row must set it and a
            // "1|" row must not. Either way no variable is written.
            EXPECT_EQ(out.error, c.message.startsWith("2|"));
            EXPECT_TRUE(out.localVariables.empty());
        }
    }
}

// Gives the level 2 message for a failure while a function runs. Both texts go into one arg()
// call, which fills the two places in a single pass, so a percent sign followed by a digit in the
// description would not be taken for a place.
QString runtimeError(const QString &function, const QString &description)
{
    return QStringLiteral("2|ERROR_ASSIGN-VALUE: Error during <AssignValue> <%1> procedure [%2]")
        .arg(function, description);
}

// Positions count from 1 and in whole characters. For SubString the fields are start, length and
// text: a length of 0 means up to the end, and one that is too long is cut there, so 2 and 10 on
// "abcdef" give "bcdef". Starts of 0 or past the end and negative lengths give a warning.
TEST(AssignValue, TextFunctions)
{
    // FindString takes the start, the text sought and the text searched, and answers with the
    // position in the whole text: from 4, "c" in "abcabc" is at 6. Case is ignored, but "ß" does
    // not match "S". A start of "0" gets this warning, while "0.3" gets past that check and ends
    // as a run-time error.
    const QString kFindWarn = kWarn + "Missing or illegal data in <AssignValue> <FindString> function";
    // ReplaceChar takes the characters to replace, the replacement and the text, and makes one
    // pass for each character. With "ax", "xz" and "a", the pass for "a" gives "xz", and the pass
    // for "x" then turns that into "xzz". StripChar has the characters first and the text second.
    // TrimString takes off blanks but not tabs, and a text of blanks alone gives "" without a
    // warning, unlike an empty field.
    runCalls({
        {"InitVariable", "abc", "", "", "abc"},
        {"InitVariable", "", "", "", ""},
        {"initvariable", "x", "", "", "x"},
        {"SubString", "2", "3", "abcdef", "bcd"},
        {"SubString", "2", "0", "abcdef", "bcdef"},
        {"SubString", "2", "10", "abcdef", "bcdef"},
        {"SubString", "2.5", "1", "abcdef", "b"}, // halves to even
        {"SubString", "3.5", "1", "abcdef", "d"},
        {"SubString", "2", "2", "äöü€𝄞x", "öü"},
        {"SubString", "5", "1", "äöü€𝄞x", "𝄞"}, // a character beyond the basic plane counts once
        {"SubString", "7", "1", "abcdef", {}, kWarn + "Illegal value in <AssignValue> <SubString> function"},
        {"SubString", "0", "1", "abcdef", {}, kWarn + "Illegal value in <AssignValue> <SubString> function"},
        {"SubString", "1", "-1", "abcdef", {}, kWarn + "Illegal value in <AssignValue> <SubString> function"},
        {"SubString", "1", "1", "", {}, kWarn + "Illegal value in <AssignValue> <SubString> function"},
        {"StringLength", "  a  ", "", "", "5"},
        {"StringLength", "Größe𝄞", "", "", "6"},
        {"StringLength", "", "", "", {}, kWarn + "Missing data in <AssignValue> <Length> function"},
        {"FindString", "1", "CD", "abcdef", "3"},
        {"FindString", "1", "x", "abcdef", "0"},
        {"FindString", "4", "c", "abcabc", "6"},
        {"FindString", "1", "ÖS", "größe", "0"},
        {"FindString", "1", "SSE", "grösse", "4"},
        {"FindString", "1", "É", "café", "4"},
        {"FindString", "7", "a", "abcdef", {}, kFindWarn},
        {"FindString", "0", "a", "abcdef", {}, kFindWarn},
        {"FindString", "1", "", "abcdef", {}, kFindWarn},
        {"FindString", "0.3", "a", "abc", {}, runtimeError("FindString", "Invalid procedure call or argument")},
        {"TrimString", "  a b  ", "", "", "a b"},
        {"TrimString", "\ta ", "", "", "\ta"},
        {"TrimString", "   ", "", "", ""},
        {"TrimString", "", "", "", {}, kWarn + "Missing data in <AssignValue> <TrimString> function"},
        {"UpperCase", " abc ", "", "", "ABC"},
        {"UpperCase", "größe", "", "", "GRÖSSE"},
        {"LowerCase", " ÄBC ", "", "", "äbc"},
        {"LowerCase", "", "", "", {}, kWarn + "Missing data in <AssignValue> <LowerCase> function"},
        {"ReplaceChar", "ab", "b", "abc", "bbc"},
        {"ReplaceChar", "a", "xy", "banana", "bxynxynxy"},
        {"ReplaceChar", "ax", "xz", "a", "xzz"}, // a later pass works on an earlier one's text
        {"ReplaceChar", "A", "x", "a", "a"},     // case matters
        {"ReplaceChar", "é", "e", "café", "cafe"},
        {"ReplaceChar", "a", "", "abc", {}, kWarn + "Incorrect syntax in <AssignValue> <ReplaceChar> function"},
        {"ReplaceSpace", "a b  c", "_", "", "a_b__c"},
        {"ReplaceSpace", "a\tb", "_", "", "a\tb"},
        {"ReplaceSpace", "a b", "", "", {}, kWarn + "Incorrect syntax in <AssignValue> <ReplaceSpace> function"},
        {"StripChar", "-/", "12-34/56", "", "123456"},
        {"StripChar", "-", "---", "", ""},
        {"StripChar", "", "abc", "", {}, kWarn + "Incorrect syntax in <AssignValue> <StripChar> function"},
        {"Foo", "1", "", "", {}, "1|WARNING_ASSIGN-VALUE: Unknown function accessed"},
        {"", "1", "", "", {}, "1|WARNING_ASSIGN-VALUE: Unknown function accessed"},
    });
}

// Numbers are read from the front of the text as far as they make sense: "12abc" is 12, "2,5" is 2
// and "abc" is 0, which is why 1 divided by "abc" is a division by zero. Blanks between digits are
// skipped, "&H" and "&o" start hexadecimal and octal numbers, and "D" works as an exponent sign.
// Int rounds down, so -2.5 becomes -3.
TEST(AssignValue, NumberFunctions)
{
    // Results are written with up to 15 significant digits, so 0.1 + 0.2 shows as ".3" and not
    // with the tail of the binary sum. Add takes an empty first value as 0 but warns about an
    // empty second one. The messages use the function's own spelling, so a call to "divide" is
    // reported as "Divide".
    runCalls({
        {"Int", "-2.5", "", "", "-3"},
        {"Int", "7.9", "", "", "7"},
        {"Int", "abc", "", "", "0"},
        {"Int", "12abc", "", "", "12"},
        {"Int", "1 000", "", "", "1000"},
        {"Int", "2,5", "", "", "2"},
        {"Int", "&HFF", "", "", "255"},
        {"Int", "&o17", "", "", "15"},
        {"Int", "1D3", "", "", "1000"},
        {"Int", "", "", "", {}, kWarn + "Missing data in <AssignValue> <Int> function"},
        {"Int", "1E400", "", "", {}, runtimeError("Int", "Overflow")},
        {"Add", "1.5", "2", "", "3.5"},
        {"Add", "", "5", "", "5"},
        {"Add", "0.1", "0.2", "", ".3"},
        {"Add", "999999999999999", "1", "", "1E+15"},
        {"Add", "1E308", "1E308", "", {}, runtimeError("Add", "Overflow")},
        {"Add", "1", "", "", {}, kWarn + "Missing data in <AssignValue> <Add> function"},
        {"Subtract", "1", "1.25", "", "-.25"},
        {"Subtract", "", "", "", {}, kWarn + "Missing data in <AssignValue> <Subtract> function"},
        {"Multiply", "1E10", "1E10", "", "1E+20"},
        {"Multiply", "-1E200", "1E200", "", {}, runtimeError("Multiply", "Overflow")},
        {"Divide", "1", "3", "", ".333333333333333"},
        {"Divide", "-2", "3", "", "-.666666666666667"},
        {"Divide", "1", "0", "", {}, runtimeError("Divide", "Division by zero")},
        {"Divide", "1", "abc", "", {}, runtimeError("Divide", "Division by zero")},
        {"Divide", "0", "0", "", {}, runtimeError("Divide", "Invalid operation (0 / 0)")},
        {"divide", "6", "", "", {}, kWarn + "Missing data in <AssignValue> <Divide> function"},
    });
}

// Checks the number format on its own, apart from the functions that use it.
TEST(AssignValue, NumberText)
{
    // There is no zero before the point, and at most 15 significant digits are kept.
    // 123456789012345 has just 15 digits and stays plain, while 1e15 would need 16 and turns to an
    // exponent. On the small side .0001 is still plain and 1.5e-5 is not. Exponents carry a sign
    // and at least two digits.
    const std::pair<double, const char *> cases[] = {
        {0, "0"},          {12, "12"},       {-3, "-3"},           {0.5, ".5"},
        {-0.25, "-.25"},   {1e15, "1E+15"},  {1.5e20, "1.5E+20"},  {123456789012345, "123456789012345"},
        {1e-4, ".0001"},   {1.5e-5, "1.5E-05"}, {1.0 / 3, ".333333333333333"}, {2.0 / 3 * 100, "66.6666666666667"},
    };
    // The value is streamed into the failure text, since the loop gives no other hint of which
    // pair went wrong.
    for (const auto &[v, text] : cases)
        EXPECT_EQ(numberText(v), text) << v;
}

// Covers where a result goes: the scope in parameter 1 and the variable number in parameter 2.
TEST(AssignValue, HandBack)
{
    AssignValueCommand cmd;
    // The number is rounded before its range is checked, with halves going to the even neighbour:
    // 2.5 names variable 2, 3.5 names 4, and 0.5 becomes 0 and fails. The rows accept 16 and
    // refuse 17. The AutoLog row passes an empty third field, and no "Data3" line may appear for
    // it.
    const PluginCase cases[] = {
        {.name = "local 3", .params = {"Local", "3", "InitVariable", "abc"}, .noMessages = true,
         .localVariables = {{3, "abc"}}},
        {.name = "global in lower case", .params = {"global", "3", "InitVariable", "abc"},
         .globalVariables = {{3, "abc"}}},
        {.name = "any other scope is local", .params = {"Other", "15", "InitVariable", "z"},
         .localVariables = {{15, "z"}}},
        {.name = "number 16 is written", .params = {"Local", "16", "InitVariable", "z"},
         .localVariables = {{16, "z"}}},
        {.name = "number 2.5 is 2: halves to even", .params = {"Local", "2.5", "InitVariable", "z"},
         .localVariables = {{2, "z"}}},
        {.name = "number 3.5 is 4", .params = {"Global", "3.5", "InitVariable", "z"},
         .globalVariables = {{4, "z"}}},
        {.name = "number 0.5 is 0", .params = {"Local", "0.5", "InitVariable", "z"}, .error = true},
        {.name = "number 0", .params = {"Local", "0", "InitVariable", "z"}, .error = true},
        {.name = "number 17", .params = {"Local", "17", "InitVariable", "z"}, .error = true},
        {.name = "number not a number", .params = {"Local", "abc", "InitVariable", "z"}, .error = true},
        {.name = "AutoLog names the function and the fields given",
         .params = {"Local", "1", "Add", "1", "2", ""},
         .autoLog = true,
         .messages = {"0|Executing function <Add>", "0|   - Data1 : [1]", "0|   - Data2 : [2]"},
         .localVariables = {{1, "3"}}},
    };
    corvtest::runPluginCases(cmd, "AssignValue", cases);
    // The rows for bad numbers above state just the error flag. This call looks at the text as
    // well, and at the variables, which must stay untouched.
    const auto out = corvtest::runPlugin(cmd, "AssignValue", {"Local", "0", "InitVariable", "z"});
    // Stops the test here if the count is wrong, because the next check reads messages[0].
    ASSERT_EQ(out.messages.size(), 1);
    // Compares the beginning alone, as the description goes on after "Subscript out of range".
    EXPECT_TRUE(out.messages[0].startsWith(
        "2|ERROR_ASSIGN-VALUE: Error during <AssignValue> <InitVariable> procedure [Subscript out of range"));
    EXPECT_TRUE(out.localVariables.empty());
}

// The functions treat a file that is not there in different ways. GetFileTotalLines,
// GetFileContent and GetPDFPageCount report an error and still set the variable to "". GetFileLine
// gives "" without a message, GetPSInfo gives the file's name, and GetNTPrinterName gives
// "_NotFound_". An empty required field is a different case: it brings a warning, and these rows
// list no variable for it.
TEST(AssignValue, FileFunctions)
{
    AssignValueCommand cmd;
    // Builds the parameters for a result in local variable 1, with the file placed under the
    // case's own folder. The fourth data field is passed even when it is empty.
    auto fn = [](const char *function, const QString &file, const QString &d2 = {}) {
        return QStringList{"Local", "1", function, "{tmp}/" + file, d2};
    };
    // Three lines in each, but the CR text has no end after its last line, so counting line ends
    // alone would give 2 for it.
    const QByteArray lf = "a\nb\nc\n", crlf = "a\r\nb\r\nc\r\n", cr = "a\rb\rc";
    const QByteArray ps = "%!PS\r\n%%Creator: x\r\n%%Title: Invoice 42\r\n%%Pages: 1\r\n";
    // "/Count" stands at the start of its own line here; the next text has it in the middle of a
    // line, behind a list of seven pages.
    const QByteArray pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Pages\n/Count 3\n/Kids [4 0 R] >>\n";
    // a small PDF as writers lay it out, each object on one line
    const QByteArray onePerLine = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                  "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] "
                                  "/Count 7 >> endobj\n3 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
                                  "trailer << /Root 1 0 R >>\n%%EOF\n";
    // The printer's name starts 120 bytes into the file, so these filler bytes must not show up in
    // the result.
    QByteArray header(120, 'z');
    // The name is stored as two bytes a character, low byte first, and ends at a zero pair; "rest"
    // lies behind that end and must not be read. The length of 16 has to be given, since the text
    // holds zero bytes: without it the array would stop after "H". It counts five characters and
    // the end, 12 bytes, and the four of "rest".
    header += QByteArray("H\0P\0 \0L\0J\0\0\0rest", 16);
    // Holds the same "{tmp}" mark as the parameters that fn() builds, so the expected path follows
    // the folder of the case.
    const auto missingError = [](const char *function) {
        return runtimeError(function, "File [{tmp}/none] not found");
    };
    // GetFileContent joins the lines again with CR LF and puts one after the last line too, so
    // "a\r\nb" comes back as "a\r\nb\r\n", while an empty file stays empty. For a PDF the first
    // "/Count" decides, in any case of letters: if no number follows it, the answer is 0, even
    // with "/Count 5" on the next line. The title search returns what stands behind the keyword,
    // which is why "%%Title" without its colon gives ": A" less the colon, " A".
    const PluginCase cases[] = {
        {.name = "lines of an LF file", .params = fn("GetFileTotalLines", "f", ""), .filesBefore = {{"f", lf}},
         .noMessages = true, .localVariables = {{1, "3"}}},
        {.name = "lines of a CR LF file", .params = fn("GetFileTotalLines", "f"), .filesBefore = {{"f", crlf}},
         .localVariables = {{1, "3"}}},
        {.name = "lines of a CR file without a last end", .params = fn("GetFileTotalLines", "f"),
         .filesBefore = {{"f", cr}}, .localVariables = {{1, "3"}}},
        {.name = "lines of an empty file", .params = fn("GetFileTotalLines", "f"), .filesBefore = {{"f", ""}},
         .localVariables = {{1, "0"}}},
        {.name = "lines of a missing file", .params = fn("GetFileTotalLines", "none"), .error = true,
         .messages = {missingError("GetFileTotalLines")}, .localVariables = {{1, ""}}},
        {.name = "line 2 of a CR LF file", .params = fn("GetFileLine", "f", "2"), .filesBefore = {{"f", crlf}},
         .localVariables = {{1, "b"}}},
        {.name = "line 3 of a CR file", .params = fn("GetFileLine", "f", "3"), .filesBefore = {{"f", cr}},
         .localVariables = {{1, "c"}}},
        {.name = "line 4 of three", .params = fn("GetFileLine", "f", "4"), .filesBefore = {{"f", lf}},
         .localVariables = {{1, ""}}},
        {.name = "line 0", .params = fn("GetFileLine", "f", "0"), .filesBefore = {{"f", lf}},
         .localVariables = {{1, ""}}},
        {.name = "line 1.5", .params = fn("GetFileLine", "f", "1.5"), .filesBefore = {{"f", lf}},
         .localVariables = {{1, ""}}},
        {.name = "a line that is not UTF-8 keeps its bytes",
         .params = fn("GetFileLine", "f", "1"), .filesBefore = {{"f", "caf\xe9\n"}}, .noMessages = true},
        {.name = "line of a missing file", .params = fn("GetFileLine", "none", "1"), .noMessages = true,
         .localVariables = {{1, ""}}},
        {.name = "content of a CR LF file", .params = fn("GetFileContent", "f"), .filesBefore = {{"f", "a\r\nb"}},
         .localVariables = {{1, "a\r\nb\r\n"}}},
        {.name = "content of an LF file", .params = fn("GetFileContent", "f"), .filesBefore = {{"f", "a\nb\n"}},
         .localVariables = {{1, "a\r\nb\r\n"}}},
        {.name = "content of an empty file", .params = fn("GetFileContent", "f"), .filesBefore = {{"f", ""}},
         .localVariables = {{1, ""}}},
        {.name = "content of a missing file", .params = fn("GetFileContent", "none"), .error = true,
         .messages = {missingError("GetFileContent")}, .localVariables = {{1, ""}}},
        {.name = "PDF pages, LF", .params = fn("GetPDFPageCount", "p"), .filesBefore = {{"p", pdf}},
         .localVariables = {{1, "3"}}},
        {.name = "PDF pages, CR LF", .params = fn("GetPDFPageCount", "p"),
         .filesBefore = {{"p", QByteArray(pdf).replace("\n", "\r\n")}}, .localVariables = {{1, "3"}}},
        {.name = "PDF pages, more on the line", .params = fn("GetPDFPageCount", "p"),
         .filesBefore = {{"p", "<< /count 3 /Kids [...]\n"}}, .localVariables = {{1, "3"}}},
        {.name = "PDF pages, one object a line", .params = fn("GetPDFPageCount", "p"),
         .filesBefore = {{"p", onePerLine}}, .localVariables = {{1, "7"}}},
        {.name = "PDF pages, one object a line, CR LF", .params = fn("GetPDFPageCount", "p"),
         .filesBefore = {{"p", QByteArray(onePerLine).replace("\n", "\r\n")}}, .localVariables = {{1, "7"}}},
        {.name = "PDF pages, blanks and a tab before the count", .params = fn("GetPDFPageCount", "p"),
         .filesBefore = {{"p", "/Count \t 12>>"}}, .localVariables = {{1, "12"}}},
        {.name = "PDF pages, the first count without a number", .params = fn("GetPDFPageCount", "p"),
         .filesBefore = {{"p", "/Count /Kids\n/Count 5\n"}}, .localVariables = {{1, "0"}}},
        {.name = "PDF without a count", .params = fn("GetPDFPageCount", "p"), .filesBefore = {{"p", "%PDF\n"}},
         .localVariables = {{1, "0"}}},
        {.name = "PDF missing", .params = fn("GetPDFPageCount", "none"), .error = true,
         .messages = {missingError("GetPDFPageCount")}, .localVariables = {{1, ""}}},
        {.name = "PostScript title", .params = fn("GetPSInfo", "job7.ps", "%%Title:"), .filesBefore = {{"job7.ps", ps}},
         .localVariables = {{1, "Invoice 42"}}},
        {.name = "PostScript keyword ignores case", .params = fn("GetPSInfo", "job7.ps", "%%title:"),
         .filesBefore = {{"job7.ps", QByteArray(ps).replace("\r\n", "\n")}}, .localVariables = {{1, "Invoice 42"}}},
        {.name = "PostScript keyword without colon", .params = fn("GetPSInfo", "job7.ps", "%%Title"),
         .filesBefore = {{"job7.ps", "%%Title: A\r"}}, .localVariables = {{1, " A"}}},
        {.name = "PostScript keyword absent gives the file name", .params = fn("GetPSInfo", "job7.ps", "%%Foo:"),
         .filesBefore = {{"job7.ps", ps}}, .localVariables = {{1, "job7.ps"}}},
        {.name = "PostScript file missing gives its name", .params = fn("GetPSInfo", "none.ps", "%%Title:"),
         .noMessages = true, .localVariables = {{1, "none.ps"}}},
        {.name = "PostScript without a keyword", .params = fn("GetPSInfo", "a.ps", ""),
         .messages = {kWarn + "Missing data in <AssignValue> <GetPSInfo> function"}},
        {.name = "printer name", .params = fn("GetNTPrinterName", "h.shd"), .filesBefore = {{"h.shd", header}},
         .localVariables = {{1, "HP LJ"}}},
        {.name = "printer name missing", .params = fn("GetNTPrinterName", "none"), .noMessages = true,
         .localVariables = {{1, "_NotFound_"}}},
        {.name = "printer name empty", .params = fn("GetNTPrinterName", "h.shd"),
         .filesBefore = {{"h.shd", QByteArray(120, 'z') + QByteArray(4, '\0')}}, .localVariables = {{1, "_NotFound_"}}},
        {.name = "printer name cut by the end of the file", .params = fn("GetNTPrinterName", "h.shd"),
         .filesBefore = {{"h.shd", QByteArray(120, 'z') + QByteArray("A\0B", 3)}}, .localVariables = {{1, "AB"}}},
        {.name = "printer header shorter than the offset", .params = fn("GetNTPrinterName", "h.shd"),
         .filesBefore = {{"h.shd", "short"}}, .localVariables = {{1, "_NotFound_"}}},
        {.name = "printer without a file name", .params = {"Local", "1", "GetNTPrinterName", ""},
         .messages = {kWarn + "Missing data in <AssignValue> <GetNTPrinterName> function"}},
        {.name = "domain controller of a domain that does not exist",
         .params = {"Local", "1", "GetPDCName", "SRV1", "corvane-test.invalid"}, .noMessages = true,
         .localVariables = {{1, ""}}},
    };
    corvtest::runPluginCases(cmd, "AssignValue", cases);

    // A name of 40 characters is cut after the 33rd by the 64-byte bound.
    QTemporaryDir tmp;
    QByteArray longName(120, 'z');
    // The letters run from A to Z and then from A to N. No zero pair follows them, so the name's
    // 80 bytes can be cut by the bound but not by an end mark.
    for (int i = 0; i < 40; ++i)
        longName += QByteArray(1, char('A' + i % 26)) + QByteArray(1, '\0');
    corvtest::writeFile(tmp.filePath("h"), longName);
    const auto out = corvtest::runPlugin(cmd, "AssignValue", {"Local", "1", "GetNTPrinterName", tmp.filePath("h")});
    // at() throws when the variable was not written, which fails the test instead of comparing a
    // made-up empty value.
    EXPECT_EQ(out.localVariables.at(1).size(), 33);
    // Bytes that are not UTF-8 come back as the same bytes.
    corvtest::writeFile(tmp.filePath("f"), "caf\xe9\n");
    const auto line = corvtest::runPlugin(cmd, "AssignValue", {"Local", "1", "GetFileLine", tmp.filePath("f"), "1"});
    // The table row for this file could check no more than the silence, because the byte E9 alone
    // is not valid UTF-8 and has no plain text form to compare with. lineBytes() turns the
    // variable's text back into bytes, and the line end must be gone.
    EXPECT_EQ(lineBytes(line.localVariables.at(1)), QByteArray("caf\xe9"));
}

// ------------------------------------------------------------- dialog

TEST(AssignValue, DialogModel)
{
    // Tests the form's data and measures without a window. load() takes seven texts of which the
    // first is not used: scope, number, function and the three data fields follow at 1 to 6.
    AssignValueForm f;
    f.load({"", "", "", "", "", "", ""});
    EXPECT_EQ(f.function, "InitVariable");
    EXPECT_EQ(f.caption(0), "New Value of Variable :");
    EXPECT_EQ(f.shownRows(), 1);
    // One row gives 3390 and each further row adds 600, so two give 3990 and three give 4590. With
    // no rows the height stays at 3390 and does not shrink further.
    EXPECT_EQ(f.formHeight(), 3390);
    EXPECT_FALSE(f.global);
    EXPECT_EQ(f.save(), std::nullopt); // no variable number yet

    f.chooseFunction("SubString");
    EXPECT_EQ((QStringList{f.caption(0), f.caption(1), f.caption(2)}),
              (QStringList{"Start of SubString :", "Length of SubString :", "String to Perform Function on :"}));
    EXPECT_EQ(f.formHeight(), 4590);
    EXPECT_EQ(f.frameHeight(), 3975);
    EXPECT_EQ(f.buttonsTop(), 3330);
    // Filled in so that the next choice has something to clear: changing the function must empty
    // all three fields, or old text would be taken for the new function's data.
    f.data = {"1", "2", "3"};
    f.chooseFunction("Add");
    EXPECT_EQ(f.caption(1), "Value-2 :");
    EXPECT_EQ(f.caption(2), "");
    EXPECT_EQ(f.formHeight(), 3990);
    EXPECT_EQ(f.data, (std::array<QString, 3>{}));
    // This function is the exception to the empty fields: its keyword starts with a preset.
    f.chooseFunction("GetPSInfo");
    EXPECT_EQ(f.data[1], "%%Title:");
    f.chooseFunction("Unknown");
    EXPECT_EQ(f.shownRows(), 0);
    EXPECT_EQ(f.formHeight(), 3390);

    AssignValueForm edit;
    // An existing command must come back as it was loaded, less the unused first text. The empty
    // last field is kept, so that the list still has six entries.
    edit.load({"", "Global", "4", "GetFileLine", "/x.txt", "3", ""});
    EXPECT_TRUE(edit.global);
    EXPECT_EQ(edit.save(), (QStringList{"Global", "4", "GetFileLine", "/x.txt", "3", ""}));

    AssignValueForm upper;
    // Int shows one row. The "x" in the second field is loaded all the same and is dropped when
    // the form is saved.
    upper.load({"", "GLOBAL", "1", "Int", "7.5", "x", ""});
    EXPECT_FALSE(upper.global); // the option test is exact
    EXPECT_EQ(upper.data[1], "x");
    EXPECT_EQ(upper.save(), (QStringList{"Local", "1", "Int", "7.5", "", ""})); // hidden text dropped

    AssignValueForm ps;
    // The preset keyword also fills an empty field when a stored command is loaded, not just when
    // the function is chosen.
    ps.load({"", "Local", "2", "GetPSInfo", "/a.ps", "", ""});
    EXPECT_EQ(ps.data[1], "%%Title:");
}

// Drives the real dialog twice through setup(): once to a saved result and once to a cancelled
// one.
TEST(AssignValue, DialogOkCancelAndMissingInput)
{
    AssignValueCommand cmd;
    ModuleState state;
    ToolboxObject tb(state, cmd);
    tb.init();
    // setup() does not return until the dialog closes, so the clicks have to be queued before it
    // is called. The timer then fires inside the dialog's own event loop, where the dialog is the
    // active modal widget.
    QTimer::singleShot(0, [] {
        QWidget *dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->objectName(), "frmCommandAssignValue");
        EXPECT_EQ(dlg->windowTitle(), "Edit Command: Assign Value");
        EXPECT_TRUE(dlg->findChild<QRadioButton *>("optLocal")->isChecked());
        EXPECT_TRUE(dlg->findChild<QLineEdit *>("txtData1")->isVisible());
        EXPECT_FALSE(dlg->findChild<QLineEdit *>("txtData2")->isVisible());
        // Saving without a variable number must leave the dialog open, the same rule by which
        // save() returns nothing in the form's test.
        dlg->findChild<QPushButton *>("cmdSave")->click();
        EXPECT_TRUE(dlg->isVisible()); // no variable number
        // The function has to be chosen before the boxes are filled, because choosing one empties
        // them.
        dlg->findChild<QComboBox *>("cmbVarFunction")->setCurrentText("SubString");
        EXPECT_EQ(dlg->findChild<QLabel *>("lblData3")->text(), "String to Perform Function on :");
        EXPECT_TRUE(dlg->findChild<QLineEdit *>("txtData3")->isVisible());
        dlg->findChild<QComboBox *>("cmbVarNum")->setCurrentText("7");
        dlg->findChild<QRadioButton *>("optGlobal")->setChecked(true);
        dlg->findChild<QLineEdit *>("txtData1")->setText("2");
        dlg->findChild<QLineEdit *>("txtData2")->setText("3");
        dlg->findChild<QLineEdit *>("txtData3")->setText("<FileName>");
        dlg->findChild<QPushButton *>("cmdSave")->click();
    });
    tb.setup("AssignValue", {"", "", "", "", "", "", ""});
    // Reading stops here if the count is wrong; the loop below asks for entries 1 to 6, counted
    // from 1.
    ASSERT_EQ(tb.dataCount(), 6);
    QStringList saved;
    for (int i = 1; i <= 6; ++i)
        saved << tb.data(i);
    EXPECT_EQ(saved, (QStringList{"Global", "7", "SubString", "2", "3", "<FileName>"}));

    QTimer::singleShot(0, [] {
        QWidget *dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtData1")->text(), "C:/x.txt");
        EXPECT_EQ(dlg->findChild<QComboBox *>("cmbVarNum")->currentText(), "4");
        // Changes the form before cancelling, so the test also shows that an edit in progress does
        // not get out.
        dlg->findChild<QComboBox *>("cmbVarFunction")->setCurrentText("Add");
        EXPECT_EQ(dlg->findChild<QLineEdit *>("txtData1")->text(), "");
        dlg->findChild<QPushButton *>("cmdCancel")->click();
    });
    tb.setup("AssignValue", {"", "Global", "4", "GetFileLine", "C:/x.txt", "3", ""});
    // The first setup left six entries, so a count of 0 shows that cancelling clears the earlier
    // result as well.
    EXPECT_EQ(tb.dataCount(), 0);
}

} // namespace

namespace {

// The browse button of a row fills its box from the file chooser; a
// cancelled chooser leaves the box as it was.
TEST(AssignValue, BrowseFillsTheRowsBox)
{
    SetupHooks &hooks = setupHooks();
    // The hooks are shared by the whole process, so a copy is kept and put back at the end. The
    // hook set below refers to this test's own variables and must not outlive them. Keep the
    // checks in between as EXPECT: an ASSERT that fails would return before the copy is restored.
    const SetupHooks saved = hooks;
    QString answer;
    // Stands in for the file chooser. An empty answer plays the cancelled chooser, which hands
    // back the text that was already in the box.
    hooks.browseForFile = [&](const QString &kind, const QString &current, QWidget *) {
        EXPECT_EQ(kind, "FILE");
        return answer.isEmpty() ? current : answer;
    };
    AssignValueForm form;
    form.load({"", "Local", "1", "GetFileLine", "", "2", ""});
    AssignValueDialog dlg(form, SetupContext{});
    // The dialog is shown without a modal loop, so the test can click directly and needs no timer.
    // It must be shown, because isVisible() is false for every child of a hidden window.
    dlg.show();
    auto *browse = dlg.findChild<QAbstractButton *>("cmdBrowse1");
    auto *box = dlg.findChild<QLineEdit *>("txtData1");
    browse->click(); // cancelled on an empty box
    EXPECT_EQ(box->text(), "");
    answer = "/data/in.txt";
    browse->click();
    EXPECT_EQ(box->text(), "/data/in.txt");
    // GetFileLine reads two fields, so the third row's button has to be hidden along with its box.
    EXPECT_FALSE(dlg.findChild<QAbstractButton *>("cmdBrowse3")->isVisible());
    hooks = saved;
}

} // namespace
