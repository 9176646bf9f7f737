// MarkupCase on real files: the conversion of one quoted value per line,
// its refusals, a destination that is the source, and its dialog.
#include "MarkupCase.h"

#include "core/FileSystem.h"
#include "plugins/framework/SetupForm.h"
#include "tests/support/PluginCases.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QAbstractButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using corvane::plugins::markupcase::MarkupCaseCommand;
using namespace corvane::plugin;
using corvtest::PluginCase;
using corvane::plugins::markupcase::Conversion;
using corvane::plugins::markupcase::convertLine;

namespace {

TEST(MarkupCase, ConvertLine)
{
    struct Case {
        // Bytes rather than a QString, because a line may hold bytes that are not UTF-8 and must
        // come through unchanged.
        QByteArray line;
        QString tag;
        Conversion conv;
        QByteArray out;
    };
    // The tag is found without regard to case, and only the first quoted value after its first
    // occurrence is converted: of "Before", A, B and C in the sixth case, just A changes. A
    // missing tag, a missing quote or an unclosed one leaves the line as it is. An empty tag
    // matches at the start, so the first quoted value is taken. The value may grow, as when
    // "straße" becomes "STRASSE", so the conversion cannot be done in place byte by byte.
    const Case cases[] = {
        {"<a HREF=\"Index.HTM\">Home</a>", "href=", Conversion::Lower, "<a HREF=\"index.htm\">Home</a>"},
        {"<a href=\"x\">", "HREF=", Conversion::Upper, "<a href=\"X\">"},
        {"no tag \"Here\"", "href=", Conversion::Upper, "no tag \"Here\""},
        {"href= no quote", "href=", Conversion::Upper, "href= no quote"},
        {"href=\"only one", "href=", Conversion::Upper, "href=\"only one"},
        {"\"Before\" href=\"A\" src=\"B\" href=\"C\"", "href=", Conversion::Lower,
         "\"Before\" href=\"a\" src=\"B\" href=\"C\""},
        {"x=\"Ab\" y=\"Cd\"", "", Conversion::Upper, "x=\"AB\" y=\"Cd\""},
        {"a \"Ab\"", "a", Conversion::None, "a \"Ab\""},
        {"tag=\"\"x", "tag=", Conversion::Upper, "tag=\"\"x"},
        {"t=\"straße é\"", "T=", Conversion::Upper, "t=\"STRASSE É\""},
        {"t=\"caf\xe9 X\"", "t=", Conversion::Lower, "t=\"caf\xe9 x\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(convertLine(c.line, c.tag, c.conv), c.out) << c.line.toStdString();
    EXPECT_EQ(corvane::plugins::markupcase::conversionOf("uppercase"), Conversion::Upper);
    EXPECT_EQ(corvane::plugins::markupcase::conversionOf("LOWERCASE"), Conversion::Lower);
    // An unknown word is no error; it means that values are left alone.
    EXPECT_EQ(corvane::plugins::markupcase::conversionOf("Title"), Conversion::None);
}

TEST(MarkupCase, Files)
{
    MarkupCaseCommand cmd;
    // Three lines with three endings, LF, CR LF and none, so one input shows that the output uses
    // CR LF throughout and adds it to the last line.
    const QByteArray page = "<p>\n<a href=\"Index.HTM\">\r\n<img SRC=\"A.gif\">";
    // Parameters are source, destination, tag, action, then two flags: overwrite and create
    // folders. A missing source is a mere warning, while a destination that exists without
    // overwrite is an error and keeps its content. When both paths name one file, the source must
    // be read before it is replaced; sub/keep is there so that the detour through sub exists. An
    // empty source gives no line, hence no line end either.
    const PluginCase cases[] = {
        {.name = "lines end in CR LF, also the last",
         .params = {"{tmp}/in.htm", "{tmp}/out.htm", "href=", "LowerCase", "0", "0"},
         .filesBefore = {{"in.htm", page}},
         .noMessages = true,
         .filesAfter = {{"out.htm", "<p>\r\n<a href=\"index.htm\">\r\n<img SRC=\"A.gif\">\r\n"}}},
        {.name = "AutoLog and new folders",
         .params = {"{tmp}/in.htm", "{tmp}/x/y/out.htm", "src=", "UpperCase", "0", "1"},
         .filesBefore = {{"in.htm", page}},
         .autoLog = true,
         .messages = {"0|Created directory [{tmp}/x]", "0|Created directory [{tmp}/x/y]",
                      "0|Converting HTML-tag-data of file [{tmp}/in.htm]..."},
         .filesAfter = {{"x/y/out.htm", "<p>\r\n<a href=\"Index.HTM\">\r\n<img SRC=\"A.GIF\">\r\n"}}},
        {.name = "missing source only warns",
         .params = {"{tmp}/none.htm", "{tmp}/out.htm", "a", "UpperCase", "1", "0"},
         .messages = {"1|WARNING_MARKUP-CASE: Sourcefile [{tmp}/none.htm] not found!"},
         .filesAfter = {{"out.htm", std::nullopt}}},
        {.name = "existing destination with overwrite off",
         .params = {"{tmp}/in.htm", "{tmp}/out.htm", "a", "UpperCase", "0", "0"},
         .filesBefore = {{"in.htm", page}, {"out.htm", "old"}},
         .error = true,
         .messages = {"2|ERROR_MARKUP-CASE: File [{tmp}/out.htm] exists & OVERWRITE=OFF, file not copied!"},
         .filesAfter = {{"out.htm", "old"}}},
        {.name = "existing destination overwritten",
         .params = {"{tmp}/in.htm", "{tmp}/out.htm", "", "", "1", "0"},
         .filesBefore = {{"in.htm", "a\rb"}, {"out.htm", "old and longer"}},
         .filesAfter = {{"out.htm", "a\r\nb\r\n"}}},
        {.name = "a missing folder without AutoCreate",
         .params = {"{tmp}/in.htm", "{tmp}/no/out.htm", "", "", "1", "0"},
         .filesBefore = {{"in.htm", "a"}},
         .error = true,
         .filesAfter = {{"no", std::nullopt}}},
        {.name = "the source as destination, by another path",
         .params = {"{tmp}/in.htm", "{tmp}/sub/../in.htm", "href=", "lowercase", "1", "0"},
         .filesBefore = {{"in.htm", page}, {"sub/keep", ""}},
         .filesAfter = {{"in.htm", "<p>\r\n<a href=\"index.htm\">\r\n<img SRC=\"A.gif\">\r\n"}}},
        {.name = "an empty source gives an empty destination",
         .params = {"{tmp}/in.htm", "{tmp}/out.htm", "a", "UpperCase", "1", "0"},
         .filesBefore = {{"in.htm", ""}},
         .filesAfter = {{"out.htm", ""}}},
    };
    corvtest::runPluginCases(cmd, "MarkupCase", cases);
}

TEST(MarkupCase, AReadOnlyDestinationIsKept)
{
    MarkupCaseCommand cmd;
    QTemporaryDir tmp;
    corvtest::writeFile(tmp.filePath("in"), "a=\"B\"");
    corvtest::writeFile(tmp.filePath("out"), "old");
    ASSERT_TRUE(corvane::fs::setReadOnly(tmp.filePath("out"), true));
    // Overwrite is "1" here, so the refusal comes from the read-only state and not from the
    // overwrite check, which has a different message.
    const auto out = corvtest::runPlugin(cmd, "MarkupCase",
                                         {tmp.filePath("in"), tmp.filePath("out"), "a", "LowerCase", "1", "0"});
    EXPECT_TRUE(out.error);
    ASSERT_EQ(out.messages.size(), 1);
    EXPECT_TRUE(out.messages[0].startsWith("2|ERROR_MARKUP-CASE: Error during module execution ["));
    EXPECT_EQ(corvtest::readFile(tmp.filePath("out")), "old");
}

TEST(MarkupCase, Dialog)
{
    FormModel m(corvane::plugins::markupcase::setupForm());
    m.load({"", "/in.htm", "/out.htm", "", "LowerCase", "1", "0"});
    // The stored word, not a number, selects the entry: LowerCase is the second choice, index 1.
    EXPECT_EQ(m.choiceIndex("cmbAction"), 1);
    // The tag is empty and saving still succeeds, so it is optional, unlike the destination
    // cleared below.
    EXPECT_EQ(m.save(), (QStringList{"/in.htm", "/out.htm", "", "LowerCase", "1", "0"}));
    m.setText("txtDestinationFile", "");
    EXPECT_EQ(m.missing(), QStringList{"txtDestinationFile"});

    FormModel shown(corvane::plugins::markupcase::setupForm());
    // Nothing is loaded into this model, so the dialog starts from the form's defaults.
    SetupDialog dlg(shown, SetupContext{});
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Edit Command: MarkupCase");
    dlg.textBox("txtSourceFile")->setText("/a");
    // With the source filled in and the destination still empty, the save is refused and the
    // dialog stays open for the next attempt.
    dlg.button("cmdSave")->click();
    EXPECT_TRUE(dlg.isVisible());
    dlg.textBox("txtDestinationFile")->setText("/b");
    dlg.button("cmdSave")->click();
    EXPECT_FALSE(dlg.isVisible());
    // The fields nobody touched show the defaults: no tag, UpperCase, and both flags off.
    EXPECT_EQ(dlg.saved(), (QStringList{"/a", "/b", "", "UpperCase", "0", "0"}));
}

} // namespace
