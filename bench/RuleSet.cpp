/*
 * Generates reproducible synthetic filter rule sets and writes them into opened filter tables.
 * ruleSet seeds one Rng from the seed and the size and cuts the expressions into categories of 5
 * to 10. Selection sampling marks exactly warmCountFor() of them warm. Each expression is then
 * drawn either as a fixed probe or as a weighted search kind with a content from that topic's warm
 * or cold pool. Sets of 1001 or more switch to serial-numbered cold contents, rarer probes and the
 * user rules. addRuleSet appends the user rules first, then each category followed by its
 * expressions.
 */
#include "bench/RuleSet.h"

#include "bench/Rng.h"

#include <stdexcept>

namespace bench {
namespace {

// What an expression looks for; each topic has words that occur in the corpus ("warm")
// and words that never do ("cold").
enum class Topic {
    SubjectWord,
    SenderDomain,
    DisplayName,
    Relay,
    Recipient,
    WholeSubject,
    MessageId,
    Extra
};

struct Words {
    QStringList warm;
    QStringList cold;
};

QStringList coldDomains()
{
    // Fourteen stems times six endings give 84 cold domains, stem by stem: "megadeal.biz",
    // "megadeal.info" and so on.
    const QStringList stems{"megadeal", "cheappills", "winprize", "casinoroyal", "richquick",
                            "dietsecret", "loanfast", "replicashop", "datingclub", "seoboost",
                            "promoblast", "prizesdaily", "reklama-plus", "angebote-heute"};
    const QStringList endings{".biz", ".info", ".example.net", ".example.ru", ".top", ".cc"};
    QStringList domains;
    for (const QString &stem : stems) {
        for (const QString &ending : endings)
            domains << stem + ending;
    }
    return domains;
}

Words wordsOf(Topic topic)
{
    switch (topic) {
    case Topic::SubjectWord:
        // Order within each list matters, because rng.pick indexes it; inserting or moving a word
        // changes what every seed draws from then on.
        return {{"viagra", "money", "suspended", "won", "weight", "singles", "Kredit", "Schufa",
                 "gesperrt", "Скидки", "Заработок", "заблокирован", "prescription", "offer",
                 "Gewinnen", "Invoice", "Rechnung", "meds", "консультация", "overdue", "Diät",
                 // these two span a folded subject line
                 "miss this chance", "discreet worldwide"},
                {"casino", "jackpot", "replica", "Rolex", "Forex", "enlargement", "Sonderangebot",
                 "Schnäppchen", "Nebenverdienst", "Потенция", "Казино", "Диплом", "похудение",
                 "ставки", "mortgage", "refinance", "cialis", "tramadol", "inheritance",
                 "beneficiary", "Western Union", "timeshare", "webcam", "diploma", "Abnehmpillen",
                 "Börsentipp", "penny stock", "SEO services", "backlinks", "airdrop", "hair loss",
                 "anti-aging", "gift card", "Klingeltöne", "рассылка", "недвижимость", "Bitcoin",
                 "Krypto", "tarot", "horoscope", "payday loan", "Lebensversicherung",
                 "кредит наличными", "watches", "(no subject)", "100% free", "$$$", "R.S.V.P."}};
    case Topic::SenderDomain:
        return {{"pharma-discount.biz", "bestdeals4u", "paypal-secure-login", "lucky-winner.top",
                 "kredit-sofort", "skidki-tut", "mass-mailer.biz", "crypto-profit", ".biz"},
                coldDomains()};
    case Topic::DisplayName:
        return {{"Pharmacy", "Best Deals", "PayPal", "Lottery", "Kredit", "Dr. Mark", "Hot Singles",
                 "Скидки"},
                {"Casino", "Crypto King", "Lotto Team", "Diet Expert", "Dating Club",
                 "Loan Officer", "Prince", "Barrister", "Знакомства", "Юрист", "Gewinnspiel",
                 "Online Casino", "Support Team", "Apple ID", "Microsoft Account"}};
    case Topic::Relay:
        return {{"dynamic", "pool.example-tel", "91.200.", "185.234.", "45.133.", "dsl-", "ppp-",
                 "unknown"},
                {"bulk-sender", "spamrelay", "mailout.example-bulk", "smtp-out.massmail",
                 "vps-cheap", "hosting-offshore", "open-relay", "mta.reklama", "cablemodem",
                 "adsl.example-telecom", "static.example-host", "customer.example-isp"}};
    case Topic::Recipient:
        return {{"undisclosed-recipients"},
                {"all-users@", "everyone@", "info@", "sales@", "postmaster@", "admin@", "office@",
                 "webmaster@", "hr@", "support@", "recipient list suppressed"}};
    case Topic::WholeSubject:
        return {{"Make money fast from home", "Ihr Konto wurde gesperrt",
                 "Ваш аккаунт заблокирован", "Your account has been suspended", "Lunch on Friday?",
                 "Бесплатная консультация юриста по любым вопросам, звоните прямо сейчас"},
                {"Hello", "Hi", "Important", "Re:", "Ihre Bestellung", "Привет", "Congratulations",
                 "Dear friend", "Offer", "Win", "Hallo", "Срочно"}};
    case Topic::MessageId:
        return {{"localhost"},
                {"bulkmailer", "mailgun.example", "sendgrid.example", "campaign", "newsletter",
                 "promo", "massmail"}};
    case Topic::Extra:
        return {{"bounce", "CMU Sieve", "web form", "abuse@"},
                {"spam-list", "mailer-daemon@example-bulk", "noreply@promo", "complaints@bulk"}};
    }
    return {};
}

// A rule used with a content of a topic on one of some field lists.
struct SearchKind {
    int ruleId;
    QStringList fieldChoices;
    Topic topic;
    int weight;
};

const QList<SearchKind> &searchKinds()
{
    // Each entry holds a rule id, the field-id lists to choose from, a topic and a weight. The
    // weights sum to 88, so the first kind is drawn with chance 22/88.
    static const QList<SearchKind> kinds{
        {1, {"3"}, Topic::SubjectWord, 22},
        {2, {"3"}, Topic::SubjectWord, 10},
        {2, {"1,3"}, Topic::SubjectWord, 6},
        {1, {"1", "1,9", "1,9,10", "10,11", "1,11"}, Topic::SenderDomain, 14},
        {7, {"1", "9", "10"}, Topic::SenderDomain, 6},
        {5, {"1", "1,9"}, Topic::DisplayName, 5},
        {1, {"4"}, Topic::Relay, 10},
        {2, {"2,5", "2,5,12", "2"}, Topic::Recipient, 5},
        {4, {"3"}, Topic::WholeSubject, 4},
        {1, {"8"}, Topic::MessageId, 3},
        {1, {"13", "6,7,12", "7", "11"}, Topic::Extra, 3},
    };
    return kinds;
}

// Expressions on what a header lacks or what every header holds. The warm ones hit headers
// without a field, with a subject in capitals or not sent to the owner; the cold ones test
// for something every header of the corpus has, and never hit.
struct Probes {
    QList<ExpressionSpec> warm;
    QList<ExpressionSpec> cold;
};

const Probes &probes()
{
    // Each probe holds a rule id, field ids, content and case flag, with 8 warm and 7 cold. An
    // empty content puts nothing where a rule pattern has "$&".
    static const Probes probes{
        {{3, "2", "example", true},
         {6, "8", "<", false},
         {8, "10", ">", false},
         {9, "3", "", false},
         {10, "3", "", false},
         {10, "8", "", false},
         {10, "1,10", "", false},
         {11, "3", "", false}},
        {{3, "1", "@", false},
         {3, "4", "by", true},
         {6, "4", "from", false},
         {8, "4", "id", false},
         {9, "4", "", false},
         {10, "1", "", false},
         {11, "1", "", false}},
    };
    return probes;
}

const SearchKind &pickKind(Rng &rng)
{
    // Weighted choice: roll lies in 0..87 and each kind takes a slice its weight wide. A roll of
    // 30 passes the first kind (30 - 22 = 8) and lands in the second, whose weight is 10.
    int total = 0;
    for (const SearchKind &kind : searchKinds())
        total += kind.weight;
    int roll = rng.below(total);
    for (const SearchKind &kind : searchKinds()) {
        if (roll < kind.weight)
            return kind;
        roll -= kind.weight;
    }
    // While every weight is positive the loop returns first, since roll < total; this line only
    // gives the other path a value.
    return searchKinds().constFirst();
}

// Sets up to this size draw as they always did, so that their figures stay comparable.
constexpr int LargeSetFrom = 1001;

// A large set is a user's imported block list: thousands of distinct words and domains,
// and no more structural probes or regular-expression rules than a small set has.
constexpr int LargeSetColdProbesMean = 40;
// A warm draw in a large set becomes a probe with this percent chance.
constexpr int LargeSetWarmProbePercent = 5;
// A cold draw that is not a probe becomes a user rule with chance 30/expressionCount, roughly 30
// per set.
constexpr int LargeSetUserRulesMean = 30;

// A word or domain that no header of the corpus holds, made distinct by a serial number:
// the cold words never occur, so neither does anything that contains one.
QString distinctCold(Rng &rng, const QString &word)
{
    // The serial lies between 0 and 99999.
    const int serial = rng.below(100000);
    const qsizetype dot = word.indexOf(QLatin1Char('.'));
    // A dotted word without spaces is treated as a domain, and the serial goes before its first
    // dot: "megadeal.biz" becomes e.g. "megadeal417.biz". Anything else, including a word starting
    // with a dot, gets the serial after a space, so "casino" becomes "casino 417".
    if (dot > 0 && !word.contains(QLatin1Char(' ')))
        return word.left(dot) + QString::number(serial) + word.mid(dot);
    return word + QLatin1Char(' ') + QString::number(serial);
}

ExpressionSpec drawUserRuleExpression(Rng &rng)
{
    const Words words = wordsOf(Topic::SubjectWord);
    // The three user rules are equally likely. The two content rules wrap a serial-numbered cold
    // subject word and get a random case flag, while the digit-run rule takes no content.
    switch (rng.below(3)) {
    case 0: return {UserRuleInBrackets, "3", distinctCold(rng, rng.pick(words.cold)), rng.percent(50)};
    case 1: return {UserRuleAsGroup, "3", distinctCold(rng, rng.pick(words.cold)), rng.percent(50)};
    default: return {UserRuleLongDigitRun, rng.pick(QStringList{"3", "1,3"}), "", false};
    }
}

ExpressionSpec drawLargeSetExpression(Rng &rng, bool warm, int expressionCount)
{
    // Cold draws become probes with chance 40/expressionCount, which keeps about 40 cold probes in
    // a set of any large size; at 10,000 that is 0.4 % per draw.
    if (warm ? rng.percent(LargeSetWarmProbePercent) : rng.below(expressionCount) < LargeSetColdProbesMean)
        return rng.pick(warm ? probes().warm : probes().cold);
    if (!warm && rng.below(expressionCount) < LargeSetUserRulesMean)
        return drawUserRuleExpression(rng);
    const SearchKind &kind = pickKind(rng);
    const Words words = wordsOf(kind.topic);
    // Warm contents stay word for word so they still hit the corpus, while cold ones get a serial
    // so the set carries thousands of differing contents.
    const QString content = warm ? rng.pick(words.warm) : distinctCold(rng, rng.pick(words.cold));
    return {kind.ruleId, rng.pick(kind.fieldChoices), content, rng.percent(50)};
}

ExpressionSpec drawExpression(Rng &rng, bool warm, int expressionCount)
{
    constexpr int WarmProbePercent = 25;
    constexpr int ColdProbePercent = 8;
    // Sets of up to 1000 take the path below, which uses the pools word for word, so cold words
    // repeat across expressions.
    if (expressionCount >= LargeSetFrom)
        return drawLargeSetExpression(rng, warm, expressionCount);
    if (rng.percent(warm ? WarmProbePercent : ColdProbePercent))
        return rng.pick(warm ? probes().warm : probes().cold);
    const SearchKind &kind = pickKind(rng);
    const Words words = wordsOf(kind.topic);
    // Kind, field list, word and case flag are drawn in this order, each call advancing the Rng.
    return {kind.ruleId, rng.pick(kind.fieldChoices), rng.pick(warm ? words.warm : words.cold),
            rng.percent(50)};
}

int drawAction(Rng &rng)
{
    // Gives 50 % kill, 20 % accept and 15 % each to the other two actions.
    const int roll = rng.below(100);
    return roll < 50 ? filter::ActionKill
        : roll < 70  ? filter::ActionAccept
        : roll < 85  ? filter::ActionKillAfterError
                     : filter::ActionKillSendHeader;
}

// Warm expressions in a set: enough for small sets to catch a fair share, few enough in
// large ones that most headers still walk nearly all of them.
int warmCountFor(int expressionCount)
{
    constexpr int LargeSetWarmPer = 1000;
    // Large sets start from the 35 warm expressions of a 1000 set and add one per further 1000:
    // 10,000 expressions get 7 + 28 + 8 = 43.
    if (expressionCount >= LargeSetFrom)
        return 7 + (LargeSetFrom - 1) / 35 + (expressionCount - LargeSetFrom) / LargeSetWarmPer;
    // The small-set formula gives 7 warm for 10 expressions, 9 for 100 and 35 for 1000; qMin caps
    // only sets of 7 or fewer, so a set of 5 has all 5 warm.
    return qMin(expressionCount, 7 + expressionCount / 35);
}

} // namespace

QList<CategorySpec> ruleSet(int expressionCount, quint64 seed)
{
    // XOR with the size gives each size its own sequence under the same seed.
    Rng rng(seed ^ quint64(expressionCount));
    const QStringList themes{"Pharma", "Finance", "Phishing", "Dating", "Lottery", "Werbung",
                             "Кредиты", "Рассылки", "Crypto", "Misc"};
    QList<CategorySpec> categories;
    int warmLeft = warmCountFor(expressionCount);
    // An expressionCount of zero or less yields an empty list.
    for (int made = 0; made < expressionCount;) {
        CategorySpec category;
        // The 1-based serial after the random theme, as in "Crypto 3", keeps category names
        // distinct.
        category.name = rng.pick(themes) + QStringLiteral(" %1").arg(categories.size() + 1);
        category.actionId = drawAction(rng);
        // Draws 5 to 10 expressions, cut short for the last category so the total is exactly
        // expressionCount; the final category can therefore hold fewer than 5.
        const int size = qMin(rng.between(5, 10), expressionCount - made);
        for (int i = 0; i < size; ++i, ++made) {
            // Selection sampling: exactly warmCountFor() warm expressions, spread evenly.
            const bool warm = rng.below(expressionCount - made) < warmLeft;
            warmLeft -= warm ? 1 : 0;
            category.expressions << drawExpression(rng, warm, expressionCount);
        }
        categories << category;
    }
    return categories;
}

const QList<UserRuleSpec> &userRules()
{
    // Ids 12 to 14 match UserRuleId, and "$&" marks where the escaped content goes.
    static const QList<UserRuleSpec> rules{
        {UserRuleInBrackets, "Contains in brackets", "\\[$&\\]", "mg-i-r-s"},
        {UserRuleAsGroup, "Contains as a group", "(?:$&)", "mg-i-r-s"},
        {UserRuleLongDigitRun, "Has a long digit run", "\\d{24,}", "mg-i-r-s"},
    };
    return rules;
}

void addRuleSet(filter::FilterTables &tables, const QList<CategorySpec> &categories)
{
    for (const UserRuleSpec &rule : userRules()) {
        const int existing = tables.rules.rowOfId(rule.id);
        // A row with the same id and name counts as already present, so a second call adds no
        // duplicate.
        if (existing >= 0 && tables.rules.text(existing, "Name") == rule.name)
            continue;
        const int row = tables.rules.append({{"Name", rule.name},
                                             {"RegularExpr", rule.regularExpr},
                                             {"Result", true},
                                             {"FieldEnable", true},
                                             {"Modifier", rule.modifier}});
        // Expressions refer to these rules by the fixed ids in UserRuleId, so a row that gets any
        // other id stops the build instead of leaving expressions pointing at the wrong rule.
        if (tables.rules.id(row) != rule.id)
            throw std::runtime_error("the user rules need the Rules table as first opened");
    }
    for (const CategorySpec &category : categories) {
        const int row = tables.category.append(
            {{"NameCategory", category.name}, {"idAction", category.actionId}});
        // The id the table assigned becomes idFilter of each expression, tying the expressions to
        // this category.
        const qint64 categoryId = tables.category.id(row);
        for (const ExpressionSpec &expression : category.expressions) {
            tables.expr.append({{"idFilter", categoryId},
                                {"idRule", expression.ruleId},
                                {"Content", expression.content},
                                {"CaseMatch", expression.caseMatch},
                                {"Fields", expression.fields}});
        }
    }
}

} // namespace bench
