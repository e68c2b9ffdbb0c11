#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The word pools the header corpus draws from. The rule-set generator looks for some of
// these words (so that its expressions hit) and for many that never occur here.
namespace bench {

enum class Language { English, German, Russian };

struct Person {
    QString display; // as a decoded header shows it
    QString mailbox; // local part of the address
};

struct Sender {
    Person person;
    QString domain;
};

QList<Person> peopleOf(Language language);
QStringList hamDomainsOf(Language language);
QStringList hamSubjectsOf(Language language);
QStringList spamSubjectsOf(Language language);
// Subjects written wholly in capitals, as some spam does.
QStringList shoutedSubjects();

QList<Sender> spamSenders();
QList<Sender> mailboxOwners();

QStringList hamMailers();
QStringList spamMailers();
QStringList contentTypes();

} // namespace bench
