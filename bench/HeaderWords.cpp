/*
 * Supplies the fixed word lists behind the header corpus: people, domains and subjects per
 * language, plus spam senders, mailbox owners, mailer lines and Content-Type templates. Each call
 * builds a fresh list, and the generator picks entries by position with its Rng, so adding,
 * removing or reordering an entry changes what a given seed produces. Some entries are long enough
 * that headerField has to fold them, and some carry their own CR LF lines or placeholders for the
 * caller to fill.
 */
#include "bench/HeaderWords.h"

namespace bench {

QList<Person> peopleOf(Language language)
{
    switch (language) {
    case Language::English:
        // Each Person pairs a display name with the mailbox before the @. Every mailbox is ASCII,
        // while display names range from ASCII through Latin-1, which raw messages encode as Q
        // words, to Cyrillic, which they encode as B words.
        return {{"James Walker", "james.walker"}, {"Mary Johnson", "mary.johnson"},
                {"Robert Clark", "rclark"},       {"Linda Hall", "linda.hall"},
                {"Michael Brown", "mbrown"},      {"Susan Taylor", "susan.taylor"},
                {"David Wilson", "dwilson"},      {"Emily Smith", "emily.smith"}};
    case Language::German:
        return {{"Jürgen Müller", "juergen.mueller"}, {"Sabine Weiß", "sabine.weiss"},
                {"Günter Köhler", "g.koehler"},       {"Anna Schäfer", "anna.schaefer"},
                {"Klaus Groß", "klaus.gross"},        {"Birgit Hoffmann", "b.hoffmann"},
                {"Stefan Becker", "stefan.becker"},   {"Ute Schmidt", "ute.schmidt"}};
    case Language::Russian:
        return {{"Иван Петров", "ivan.petrov"},          {"Ольга Смирнова", "olga.smirnova"},
                {"Сергей Кузнецов", "s.kuznetsov"},      {"Наталья Соколова", "natalia.sokolova"},
                {"Алексей Попов", "alexey.popov"},       {"Татьяна Иванова", "t.ivanova"},
                {"Дмитрий Волков", "dmitry.volkov"},     {"Елена Новикова", "elena.novikova"}};
    }
    // Only reached for a value outside the three languages, and the result is then an empty list.
    return {};
}

// These serve ham senders and Cc addresses; the owners' domains come from mailboxOwners instead.
QStringList hamDomainsOf(Language language)
{
    switch (language) {
    case Language::English:
        return {"example.com", "acme-corp.example.com", "mail.example.org", "gmail.com",
                "outlook.com"};
    case Language::German:
        return {"gmx.de", "web.de", "t-online.de", "firma-gmbh.example.de"};
    case Language::Russian:
        return {"yandex.ru", "mail.ru", "rambler.ru", "zavod.example.ru"};
    }
    return {};
}

QStringList hamSubjectsOf(Language language)
{
    switch (language) {
    case Language::English:
        // The long entries exceed 76 characters once "Subject: " is added, so headerField folds
        // them across lines.
        return {"Meeting notes for Tuesday",
                "Re: Quarterly report draft",
                "Fwd: Flight itinerary for the trip to Boston",
                "Lunch on Friday?",
                "Re: Re: Budget review for the marketing department and the next steps for the "
                "third quarter planning",
                "Invoice 2024-117 attached",
                "Your order has shipped",
                "Weekly project status update"};
    case Language::German:
        return {"Einladung zur Besprechung am Montag",
                "AW: Angebot für die Wartungsarbeiten",
                "Rechnung Nr. 4711",
                "Grüße aus München",
                "WG: Protokoll der Mitgliederversammlung und die Termine für das nächste "
                "Quartal im Überblick"};
    case Language::Russian:
        // In raw messages these subjects become B-encoded words of 18 characters each, so the
        // longest one spans several folded lines.
        return {"Протокол совещания",
                "Re: Отчёт за квартал",
                "Счёт на оплату № 118",
                "Приглашение на конференцию по информационной безопасности в Москве в "
                "следующем месяце"};
    }
    return {};
}

QStringList spamSubjectsOf(Language language)
{
    switch (language) {
    case Language::English:
        // Language spam subjects are used only for rolls of 27 and above, after the shouted ones
        // are ruled out.
        return {"Cheap viagra online - 80% off",
                "Make money fast from home",
                "Your account has been suspended",
                "You have won $1,000,000!!!",
                "Lose weight now with this one trick",
                "Hot singles in your area want to meet you tonight, do not miss this chance",
                "Re: your invoice is overdue",
                "Limited time offer: genuine meds without prescription, discreet worldwide "
                "shipping"};
    case Language::German:
        return {"Kredit ohne Schufa - sofort aufs Konto",
                "Gewinnen Sie jetzt ein neues Smartphone",
                "Ihr Konto wurde gesperrt",
                "Abnehmen ohne Diät: das Geheimnis der Ärzte, das die Pharmaindustrie Ihnen "
                "verschweigt"};
    case Language::Russian:
        return {"Скидки до 90% только сегодня",
                "Заработок в интернете без вложений",
                "Ваш аккаунт заблокирован",
                "Бесплатная консультация юриста по любым вопросам, звоните прямо сейчас"};
    }
    return {};
}

QStringList shoutedSubjects()
{
    // Used for spam in any language for rolls 12 to 26 in subjectOf, so the script of the subject
    // need not match the message's language.
    return {"URGENT BUSINESS PROPOSAL", "FREE GIFT FOR YOU", "СРОЧНО ПРОЧТИТЕ",
            "ACHTUNG GEWINN 2024"};
}

QList<Sender> spamSenders()
{
    // Two senders share a domain. These entries also feed Reply-To, so a spam reply address can
    // belong to a different sender than From.
    return {{{"Pharmacy Online", "sales"}, "pharma-discount.biz"},
            {{"Best Deals", "offers"}, "bestdeals4u.info"},
            {{"PayPal Service", "service"}, "paypal-secure-login.example.net"},
            {{"Lottery Commission", "claims"}, "lucky-winner.top"},
            {{"Kredit Sofort", "info"}, "kredit-sofort.example.info"},
            {{"Скидки Тут", "promo"}, "skidki-tut.example.ru"},
            {{"Гарантированный Заработок", "money"}, "mass-mailer.biz"},
            {{"Dr. Mark Williams", "dr.williams"}, "crypto-profit.example.io"},
            {{"Hot Singles", "meet"}, "bestdeals4u.info"}};
}

QList<Sender> mailboxOwners()
{
    // Every message and notice goes to one of these owners, whose domain names the To address, the
    // mx and the inner relays.
    return {{{"Thomas Richter", "thomas"}, "kontor.example.de"},
            {{"Ольга Белова", "olga"}, "pochta.example.ru"},
            {{"Mark Evans", "mark.evans"}, "office.example.com"}};
}

QStringList hamMailers()
{
    // The User-Agent entry holds its own CR LF and leading blank, so it is written as a field
    // already folded over two lines.
    return {"X-Mailer: Microsoft Outlook 16.0", "X-Mailer: The Bat! (v9.4.2) Professional",
            "X-Mailer: Apple Mail (2.3731.700.6)",
            "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:115.0) Gecko/20100101\r\n"
            " Thunderbird/115.5.0",
            "X-Mailer: Zimbra 8.8.15_GA_4484 (ZimbraWebClient - FF120 (Win)/8.8.15_GA_4481)"};
}

QStringList spamMailers()
{
    return {"X-Mailer: MailMagic Pro 5.2", "X-Mailer: Bulk Mailer 3.1 [ru]",
            "X-Mailer: PHPMailer 6.8.0 (https://github.com/PHPMailer/PHPMailer)"};
}

QStringList contentTypes()
{
    // The second entry adds a Content-Transfer-Encoding field on its own line, and the fourth
    // folds its boundary onto a tab-led line. The fourth and fifth hold %1 and %2, which
    // contentTypeField fills with a six-digit number and 12 hex digits.
    return {"Content-Type: text/plain; charset=utf-8",
            "Content-Type: text/plain; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: "
            "quoted-printable",
            "Content-Type: text/html; charset=windows-1251",
            "Content-Type: multipart/alternative;\r\n\tboundary=\"----=_Part_%1_%2.1700000000000\"",
            "Content-Type: multipart/mixed; boundary=\"000000000000%1%2\""};
}

} // namespace bench
