#include "apps/postwick/CommandLine.h"
#include "apps/postwick/WindowProgram.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The window program's user may never see a terminal: a data folder it cannot use is told
// in a message box, and the program ends without opening its window.
TEST(WindowProgram, DataFolderThatCannotBeMadeIsShownInAMessageBox)
{
    QTemporaryDir temp;
    QFile blocker(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString dataDir = temp.filePath(QStringLiteral("file/sorvex"));

    ui::ScriptedDialogs dialogs;
    ui::DialogsOverride installed(dialogs);
    const int status = postwick::runWindowProgram(*qApp, postwick::parseArguments({QStringLiteral("--data-dir"), dataDir}));

    EXPECT_EQ(status, 1);
    ASSERT_EQ(dialogs.shown().size(), 1);
    const ui::ShownDialog &box = dialogs.shown().first();
    EXPECT_EQ(box.kind, ui::ShownDialog::Kind::Message);
    EXPECT_EQ(box.icon, ui::MessageIcon::Error);
    EXPECT_EQ(box.caption, QStringLiteral("Postwick"));
    EXPECT_EQ(box.text, QStringLiteral("cannot create the data folder %1: %2 is a file, not a folder (fix its "
                                       "permissions, or choose another folder with --data-dir DIR)")
                            .arg(dataDir, temp.filePath(QStringLiteral("file"))));
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

} // namespace
