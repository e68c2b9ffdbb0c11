/*
 * Builds the proxy's main window with its log window and three forms, then checks that German.lng
 * has a German text for every caption key they use. It walks each top-level widget that has no
 * parent or is a dialog or window, starting from an empty prefix. The walk runs translateCaptions
 * with a callback that records each key and returns the shown text unchanged, so collecting keys
 * leaves the captions as they are. Missing keys are reported as key=English text.
 */
#include "UiTestSupport.h"

#include "i18n/Captions.h"
#include "platform/ini/IniFile.h"
#include "proxy/ProxyRuntime.h"
#include "proxy/ui/AccountForm.h"
#include "proxy/ui/AccountsListForm.h"
#include "proxy/ui/MainWindow.h"
#include "proxy/ui/SetPasswordForm.h"

#include <QMap>

namespace proxy::uitest {

namespace {

// The caption keys of a window as the translator's walk builds them. Dialogs and windows
// parented to it are left out: the walk translates them under their own names. List
// items (".Item[i]") are data, not captions.
void collectCaptionKeys(QObject *object, const QString &parentPrefix, QMap<QString, QString> &keys)
{
    // A child's keys sit under its parent's prefix extended by its own part, so every caption of a
    // window carries that window's name.
    const QString prefix = i18n::keyPrefix(parentPrefix, object);
    i18n::translateCaptions(object, prefix, [&keys](const QString &key, const QString &shown) {
        if (!key.contains(QLatin1String(".Item[")))
            keys.insert(key, shown);
        return shown;
    });
    for (QObject *child : object->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Separate windows are skipped here because the top-level loop in the test walks them from
        // an empty prefix; descending into them as well would record their captions a second time
        // under a longer, wrong key.
        if (widget && (widget->windowType() == Qt::Dialog || widget->windowType() == Qt::Window))
            continue;
        collectCaptionKeys(child, prefix, keys);
    }
}

class GermanCaptionsTest : public DataFolderFixture {};

TEST_F(GermanCaptionsTest, EveryCaptionOfTheProxysWindowsHasAGermanText)
{
    ProxyRuntime runtime(dataFolder());
    TfrmMain main(runtime, dataFolder());
    main.show();
    main.showLogs();
    TAccountsListForm list(*data, &main);
    TAccountForm editor(*data, std::nullopt, &main);
    TSetPasswordForm password(dataFolder(), &main);
    QMap<QString, QString> keys;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        // Dialogs parented to the main window still count as top-level widgets, so this picks them
        // up and gives each its own key root, matching the skip in collectCaptionKeys.
        if (!window->parent() || type == Qt::Dialog || type == Qt::Window)
            collectCaptionKeys(window, QString(), keys);
    }
    // A floor on the number of keys stops the test from passing when the walk finds almost
    // nothing.
    ASSERT_GT(keys.size(), 40);

    const IniFile german(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"));
    QStringList missing;
    for (auto key = keys.cbegin(); key != keys.cend(); ++key) {
        if (!german.contains(QStringLiteral("German"), key.key()))
            missing.append(key.key() + '=' + key.value());
    }
    EXPECT_TRUE(missing.isEmpty()) << "German.lng lacks:\n" << missing.join('\n').toStdString();
}

} // namespace

} // namespace proxy::uitest
