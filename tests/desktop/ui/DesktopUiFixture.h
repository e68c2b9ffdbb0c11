#pragma once

#include "desktop/mail/DataModule.h"
#include "platform/secrets/Secrets.h"
#include "platform/ui/ScriptedDialogs.h"
#include "support/WidgetLookup.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace desktopuitest {

using testsupport::child;
using testsupport::handlePostedEvents;

// Answers the next modal dialog once it shows (the code under test waits in its exec()).
inline void onNextModal(std::function<void(QWidget *)> answer)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer = std::move(answer)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start();
}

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
