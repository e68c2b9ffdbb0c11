#pragma once

#include "i18n/Captions.h"
#include "platform/ini/IniFile.h"

#include <QMap>
#include <QStringList>

namespace testsupport {

// The caption keys of a form as the translator's walk builds them, each with the text it
// shows; a key met twice with different texts is recorded in clashes. List items
// (".Item[i]") are data, not captions.
inline void collectCaptionKeys(QObject *form, QMap<QString, QString> &keys, QStringList &clashes)
{
    i18n::walkComponents(form, QString(), [&](QObject *object, const QString &prefix, const QString &) {
        i18n::translateCaptions(object, prefix, [&](const QString &key, const QString &shown) {
            if (key.contains(QLatin1String(".Item[")))
                return shown;
            if (keys.contains(key) && keys.value(key) != shown)
                clashes.append(key + ": " + keys.value(key) + " / " + shown);
            keys.insert(key, shown);
            return shown;
        });
        return true;
    });
}

// The keys (with their English texts) that the German language file of the sources lacks.
inline QStringList missingGermanCaptions(const QMap<QString, QString> &keys)
{
    const IniFile german(QStringLiteral(SORVEX_SOURCE_DIR "/languages/German.lng"));
    QStringList missing;
    for (auto key = keys.cbegin(); key != keys.cend(); ++key) {
        if (!german.contains(QStringLiteral("German"), key.key()))
            missing.append(key.key() + '=' + key.value());
    }
    return missing;
}

} // namespace testsupport
