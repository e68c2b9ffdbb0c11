#pragma once

#include "desktop/mail/DataModule.h"
#include "platform/secrets/Secrets.h"
#include "platform/ui/ScriptedDialogs.h"
#include "support/WidgetLookup.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace desktopuitest {

using testsupport::child;
using testsupport::handlePostedEvents;

// A throw-away data folder with its own key file, the data module opened on it, and
// scripted dialogs in place of the real ones.
class DesktopUiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        secrets::setKeyFile(dir.filePath(QStringLiteral("key/secret.key")));
        dm = std::make_unique<desktop::TDM>(dir.path());
        dm->open();
    }

    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        secrets::setKeyFile(QString());
    }

    // The identities as the next start of the program reads them.
    std::unique_ptr<desktop::TDM> reopened() const
    {
        auto again = std::make_unique<desktop::TDM>(dir.path());
        again->open();
        return again;
    }

    QTemporaryDir dir;
    std::unique_ptr<desktop::TDM> dm;
    ui::ScriptedDialogs dialogs;
    ui::DialogsOverride dialogsOverride{dialogs};
};

} // namespace desktopuitest
