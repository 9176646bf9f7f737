// The module catalogue: built-ins, plug-in discovery, images and palette.
#include "ManagerFixture.h"

#include "manager/PluginProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

using namespace corvtest;

namespace {

// Checks what the module catalogue holds once the manager has started, from the built-ins alone up
// to plug-ins that fail to load. The Catalogue tests put plug-in files, icons and scripted module
// lists in place first and call started() last, because the catalogue is filled from whatever is
// there at that moment. They then compare the module table, both image lists, the palette tree and
// the plug-in list, which must agree on order and numbering. The two tests outside the fixture use
// LoaderToolboxProvider on real plug-in libraries instead of scripted ones.
class Catalogue : public ManagerFixture {
protected:
    // Keeps the order in which the palette gives the children, so comparing the result checks
    // their order as well as their texts. The empty parent gives the top level, "r" the
    // categories, and an upper-case category name the modules in it.
    QStringList paletteTexts(const QString &parent)
    {
        QStringList out;
        for (const corv::PaletteNode &n : app->catalogue.palette.children(parent))
            out << n.text;
        return out;
    }
    // The format is passed as PNG because QImage::save would otherwise choose it from the suffix,
    // here .ICO. A failed ASSERT leaves only this helper, not the calling test, but it still marks
    // that test as failed.
    void icon(const QString &name)
    {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(path("program/Icons/" + name), "PNG"));
    }
};

TEST_F(Catalogue, WithoutPluginsOnlyTheBuiltins)
{
    corv::ManagerApp &m = started();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(paletteTexts(""), QStringList{"Modules"});
    EXPECT_EQ(paletteTexts("r"), (QStringList{"Workflow", "User Defined"}));
    EXPECT_EQ(paletteTexts("WORKFLOW"), (QStringList{"ErrorAction", "IfThenElse", "ForkDirwatcher", "DoWhile",
                                                     "EndDaemon", "StopDaemon", "Comment"}));
    EXPECT_EQ(m.catalogue.palette.find("C4_workflow4")->image, 12);
    EXPECT_TRUE(m.catalogue.palette.rootExpanded);
    m.catalogue.listPluginInformation();
    EXPECT_EQ(m.catalogue.pluginFrameCaption, "Plugin Information (0 plugins loaded)");
}

TEST_F(Catalogue, PluginsAddCategoriesCommandsAndImages)
{
    plugin("Alpha");
    plugin("Beta");
    plugin("Gamma");
    QDir().mkpath(path("program/Plugins/Folder.so")); // a folder is no plug-in
    // Categories are matched without regard to letter case: "NETWORK" joins the "Network" that
    // Alpha brought in, and "workflow" joins the built-in one. Three plug-ins therefore add a
    // single category, which makes two in all.
    plugins.plugins["Alpha"].modules = {mod("Fetch", "Network")};
    plugins.plugins["Beta"].modules = {mod("Put", "NETWORK")};
    plugins.plugins["Gamma"].modules = {mod("Loop", "workflow")};
    icon("IL_FETCH.ICO"); // found without regard to letter case
    corv::ManagerApp &m = started();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(m.st.pluginNames, (QStringList{"Alpha", "Beta", "Gamma"}));
    // Plug-in modules follow eight entries that are already in the table, so 8 + 3 = 11, and they
    // stand in plug-in order: Fetch at 8, Put at 9, Loop at 10.
    ASSERT_EQ(m.st.moduleTableCount(), 11);
    const corvane::ModuleEntry &fetch = m.st.moduleTable[8];
    EXPECT_EQ(fetch.ModuleName, "Fetch");
    EXPECT_EQ(fetch.ProgID, "Alpha.toolbox");
    // category image 17, Fetch 18, Put 19 (category known), Loop 20
    EXPECT_EQ(fetch.IconIndex, 18);
    EXPECT_EQ(m.st.moduleTable[9].IconIndex, 19);
    EXPECT_EQ(m.st.moduleTable[10].IconIndex, 20);
    EXPECT_EQ(m.st.categories.size(), 2u);
    EXPECT_EQ(m.st.categories[1].Name, "Network");
    // Image numbers count from 1, so the last number given out, 20 for Loop, is also the count.
    // One IconIndex serves both lists, which is why they must grow in step.
    EXPECT_EQ(m.catalogue.largeImages.count(), 20);
    EXPECT_EQ(m.catalogue.smallImages.count(), 20);
    EXPECT_TRUE(m.catalogue.largeImages.at(18).file.endsWith("IL_FETCH.ICO"));
    // No small icon file was written for Fetch. Its place in the small list is filled all the
    // same, or later numbers would point to different modules in the two lists.
    EXPECT_TRUE(m.catalogue.smallImages.at(18).file.isEmpty()); // default picture
    // A new category goes in before "User Defined", which stays last.
    EXPECT_EQ(paletteTexts("r"), (QStringList{"Workflow", "Network", "User Defined"}));
    EXPECT_EQ(paletteTexts("NETWORK"), (QStringList{"Fetch", "Put"}));
    EXPECT_EQ(paletteTexts("WORKFLOW").last(), "Loop");
    EXPECT_NE(m.catalogue.palette.find("C8_Fetch"), nullptr);
    m.catalogue.listPluginInformation();
    EXPECT_EQ(m.catalogue.pluginList, (QStringList{"Alpha 1.2.3", "Beta 1.2.3", "Gamma 1.2.3"}));
    EXPECT_EQ(m.catalogue.pluginFrameCaption, "Plugin Information (3 plugins loaded)");
}

TEST_F(Catalogue, FailingPluginsAreReportedAndSkipped)
{
    plugin("Broken");  // not creatable
    plugin("Dup");
    plugin("Half");    // fails at its second command
    plugin("Picture"); // icon file that is no picture
    plugin("Zeta");
    // Dup loads without an error, whatever its name suggests; the repeated module name is tested
    // with Zz below.
    plugins.plugins["Dup"].modules = {mod("Own", "Tools")};
    plugins.plugins["Half"].modules = {mod("First", "File"), mod("Second", "File")};
    // Counts from 1: "First" is completed and "Second" fails.
    plugins.plugins["Half"].failAtModule = 2;
    plugins.plugins["Picture"].modules = {mod("Pic", "File")};
    plugins.plugins["Zeta"].modules = {mod("Fetch", "Network")};
    // The file is found but cannot be decoded, and that is an error. An icon file that does not
    // exist only leads to the default picture, as for the small Fetch icon in the test before.
    writeFile(path("program/Icons/il_pic.ico"), "not an image");
    plugin("Zz"); // its second command repeats a name Zeta loaded
    // "FETCH" collides with Zeta's "Fetch" because module names are compared without regard to
    // letter case. Zeta is loaded before Zz, so the later plug-in is the one that fails, after
    // "Extra" has been added.
    plugins.plugins["Zz"].modules = {mod("Extra", "Tools"), mod("FETCH", "Tools")};
    corv::ManagerApp &m = started();
    QStringList texts;
    for (const auto &b : boxes.shown) {
        EXPECT_EQ(b.title, "Error Loading Plugin");
        EXPECT_EQ(b.icon, corvane::BoxIcon::Critical);
        texts << b.text;
    }
    // Six plug-ins give four boxes, in the order of their names; Dup and Zeta stay silent. A
    // failure therefore does not stop the plug-ins after it from loading.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], "Error while loading plugin: [Broken] Class not registered");
    EXPECT_TRUE(texts[1].startsWith("Error while loading plugin: [Half] "));
    EXPECT_TRUE(texts[2].startsWith("Error while loading plugin: [Picture] "));
    EXPECT_TRUE(texts[3].startsWith("Error while loading plugin: [Zz] "));
    QStringList names;
    // Starts at 8 to pass over the built-in entries.
    for (int k = 8; k < m.st.moduleTableCount(); ++k)
        names << m.st.moduleTable[size_t(k)].ModuleName;
    // completed commands of a failing plug-in stay
    EXPECT_EQ(names, (QStringList{"Own", "First", "Fetch", "Extra"}));
    // A plug-in that fails halfway must not leave one list longer than the other, or the image
    // numbers of later modules would no longer fit both.
    EXPECT_EQ(m.catalogue.largeImages.count(), m.catalogue.smallImages.count());
    EXPECT_EQ(paletteTexts("r").last(), "User Defined");
    m.catalogue.listPluginInformation();
    // The number in the caption covers all six plug-in files, those with errors included, while
    // the list below it has five entries.
    EXPECT_EQ(m.catalogue.pluginFrameCaption, "Plugin Information (6 plugins loaded)");
    EXPECT_EQ(m.catalogue.pluginList.size(), 5);
}

TEST_F(Catalogue, UserModulesAndIconSizeSwitch)
{
    corv::ManagerApp &m = started();
    // Both entries are named "Zip" on purpose: they stay apart because their palette keys are
    // built from numbers, not from the name.
    m.st.userModules = {{"Zip", "/usr/bin/zip", "Normal", 0, "1", "1", "1"},
                        {"Zip", "/usr/bin/zip2", "Normal", 0, "1", "1", "1"}};
    m.catalogue.fillModulePalette();
    const auto users = m.catalogue.palette.children("USER");
    ASSERT_EQ(users.size(), 2u);
    // The number after "C" runs on from the eight table entries (8, 9), while the one at the end
    // counts the user modules from 0.
    EXPECT_EQ(users[0].key, "C8_userdefined0");
    EXPECT_EQ(users[1].key, "C9_userdefined1");
    EXPECT_EQ(users[1].image, 7);
    // Filling again must replace the nodes. If it appended, or if the nodes depended on the icon
    // size, the comparison with this copy would fail.
    const auto before = m.catalogue.palette.nodes();
    m.st.largeIcons = false;
    m.catalogue.fillModulePalette();
    EXPECT_EQ(m.catalogue.palette.nodes(), before);
}

} // namespace

// The manager's own loader: a library that crashes as it loads is named
// with its reason instead of ending the manager.
TEST(CatalogueLoader, ALibraryThatCrashesIsReportedNotLoaded)
{
    QTemporaryDir tmp;
    const QString plugins = tmp.filePath("Plugins");
    ASSERT_TRUE(QDir().mkpath(plugins));
    const QString testPlugins = QStringLiteral(CORVANE_BIN_DIR "/../tests/plugins");
    for (const QString &name : {QStringLiteral("Crash.so"), QStringLiteral("Probe.so")}) {
        ASSERT_TRUE(QFile::copy(testPlugins + "/" + name, plugins + "/" + name));
        // QFile::copy carries over the permissions of the source, so both copies get a fixed mode
        // here: 0640, without any execute bit.
        QFile(plugins + "/" + name).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }
    // The provider is given the folder above "Plugins", and "Crash.Toolbox" leads it to
    // Plugins/Crash.so.
    corv::LoaderToolboxProvider provider(tmp.path());
    QString error;
    EXPECT_EQ(provider.create("Crash.Toolbox", &error), nullptr);
    EXPECT_TRUE(error.contains("Crash.so] crashed while loading")) << error.toStdString();
    // Asked of the same provider after the crash, to show that one bad library does not keep the
    // next from loading.
    EXPECT_NE(provider.create("Probe.Toolbox", &error), nullptr);
}

// Every icon an installed plug-in names is shipped in the program's Icons
// folder (found as the catalogue finds it, letter case aside), at its size:
// large ones 32 pixels, small ones 16; each command has a picture of its
// own; and what the plug-in browser shows of it speaks of no Windows.
TEST(CatalogueIcons, EveryInstalledPluginsIconsAreShippedAtTheirSize)
{
    const QString bin = QStringLiteral(CORVANE_BIN_DIR);
    corv::LoaderToolboxProvider provider(bin);
    QMap<QString, QString> shipped; // lower-case name -> file
    for (const QString &f : QDir(bin + "/Icons").entryList(QDir::Files))
        shipped.insert(f.toLower(), bin + "/Icons/" + f);
    const QStringList plugins = QDir(bin + "/Plugins").entryList({"*.so"}, QDir::Files);
    // Without this an empty folder would let the loop below pass with nothing checked.
    ASSERT_FALSE(plugins.isEmpty());
    QMap<QString, QString> largeOf; // picture bytes -> command
    for (const QString &file : plugins) {
        const QString base = QFileInfo(file).completeBaseName();
        QString error;
        auto box = provider.create(base + ".Toolbox", &error);
        ASSERT_TRUE(box) << base.toStdString() << ": " << error.toStdString();
        box->init();
        EXPECT_FALSE(box->info().contains("Windows")) << box->info().toStdString();
        EXPECT_FALSE(box->author().contains("Windows")) << box->author().toStdString();
        // Modules are numbered from 1, and the icons of the first one are examined.
        const corvane::plugin::ModType m = box->moduleInfo(1);
        const std::pair<QString, int> icons[] = {
            {m.IconLarge, 32}, {m.IconSmall, 16}, {m.CatIconLarge, 32}, {m.CatIconSmall, 16}};
        for (const auto &[name, size] : icons) {
            SCOPED_TRACE((base + ": " + name).toStdString());
            // An unknown name gives an empty path and so a null image. A missing file and an
            // unreadable one therefore end in the same check.
            const QImage image(shipped.value(name.toLower()));
            EXPECT_FALSE(image.isNull()) << "not shipped or unreadable";
            if (!image.isNull()) {
                EXPECT_EQ(image.size(), QSize(size, size));
            }
        }
        const QImage large(shipped.value(m.IconLarge.toLower()));
        // Already reported in the loop above. Going on would store empty bytes, and the next
        // plug-in without a picture would be called a duplicate of this one.
        if (large.isNull())
            continue;
        // Compares decoded pixels rather than file contents, so the same picture saved in two
        // different files still counts as a repeat.
        const QByteArray bits(reinterpret_cast<const char *>(large.constBits()), large.sizeInBytes());
        EXPECT_FALSE(largeOf.contains(bits)) << base.toStdString() << " looks like " << largeOf.value(bits).toStdString();
        largeOf.insert(bits, base);
    }
}
