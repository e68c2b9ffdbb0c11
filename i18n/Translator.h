#pragma once

#include "i18n/Language.h"

#include "platform/ini/IniFile.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace i18n {

// The translator every form, frame and data module carries as its child. It takes the
// language from "language.ini" in the data folder, reads texts from that language's file
// there and translates the captions of the objects of the whole program, keyed by the names
// of their owners and their own ("FilterDM.DeleteExpr.Caption", see walkComponents),
// whenever a form is loaded or the language changes. Used on the GUI thread only.
//
// Creation settles "language.ini": when it is missing, or names no known language, it
// gets the system's language. The language file opens when the form is loaded (formLoaded)
// and at every change. Writing "language.ini" throws std::runtime_error when the file
// cannot be written.
class TTranslator : public QObject {
    Q_OBJECT
public:
    TTranslator(const QString &dataFolder, QObject *owner);

    // The text of key in the current language, or defaultText when the language file, its
    // section or the key is missing.
    QString Translate(const QString &key, const QString &defaultText) const;

    // Makes language the language of every translator of the program: writes it to
    // "language.ini", opens its file, translates the captions of all windows and data
    // modules, brings every other translator met on the way to the same language, and
    // raises OnLanguageChanged.
    void ChangeLanguage(TLanguage language);

    // Called by the owning form once its widgets exist: takes the language "language.ini"
    // holds now (the other program may have changed it) and changes to it, so every form
    // load retranslates the whole program.
    void formLoaded();

    // Fills list with the display names of the languages that have a language file.
    void ListLanguages(QStringList &list) const;

    TLanguage language() const { return m_language; }

    static QString LanguageName(TLanguage language);
    static TLanguage LanguageByName(const QString &name);
    // The language of the user's locale environment (see systemLanguage).
    static TLanguage SystemLanguage();

Q_SIGNALS:
    // Raised after the language has been set, at form load and on every change; forms
    // retranslate here what the caption walk does not reach, passing the text shown now as
    // the default.
    void OnLanguageChanged(i18n::TLanguage language);

private:
    void settleLanguageIni();
    void writeLanguageIni() const;
    void openLanguageFile(const QString &path);
    void walk(QObject *form, QSet<TTranslator *> &followed);
    void follow(TLanguage language, const QString &languageFilePath);

    QString m_dataFolder;
    TLanguage m_language = TLanguage::English;
    QString m_languageFilePath;
    IniFile m_languageFile;
};

} // namespace i18n
