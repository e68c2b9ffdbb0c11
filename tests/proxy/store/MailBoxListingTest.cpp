// What a listing reports (the message's own size, in arrival order) and what it reads to
// know it: the sizes kept beside the message files, never the files again.
#include "StoreTestSupport.h"

#include "proxy/MailBoxSizes.h"

#include <sys/stat.h>

namespace proxy::testing {
namespace {

const QByteArray stuffedMessage = "Subject: dots\r\n\r\n..one\r\n..two\r\nend\r\n"; // two stuffed dots

class MailBoxListingTest : public MailBoxFixture {
protected:
    QString sizesFile() const { return boxFile(QLatin1String(MailBoxSizes::SizesFileName)); }

    // Stores each text through a spool, as the collector does: one window of messages.
    QStringList storeWindow(const QList<QByteArray> &texts)
    {
        const QStringList names = box.FreeNames(int(texts.size()));
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString spool = box.SpoolPath();
            writeBytes(spool, texts[i]);
            box.AdoptAs(spool, names[i]);
        }
        return names;
    }

    QStringList listing()
    {
        box.Scan();
        QStringList names;
        for (const TStatMailRec &record : box.Items())
            names.append(record.FileName);
        return names;
    }

    MessageSizeEntry entryOf(const QString &name) const
    {
        const QFileInfo file(boxFile(name));
        return {file.size(), file.lastModified().toMSecsSinceEpoch(), 0};
    }
};

TEST_F(MailBoxListingTest, SizesCountTheMessageNotItsStuffedDots)
{
    writeMessage(QStringLiteral("mf0000000001.msg"), stuffedMessage);
    const QString stored = box.Store("Subject: plain\r\n\r\nno dots\r\n");

    box.Scan();

    ASSERT_EQ(box.Count(), 2);
    EXPECT_EQ(box.Items()[0].Size, stuffedMessage.size()) << "the file's own size stays for the id";
    EXPECT_EQ(box.MessageSize(1), stuffedMessage.size() - 2);
    EXPECT_EQ(box.MessageSize(2), 27);
    EXPECT_EQ(box.TotalSize(), stuffedMessage.size() - 2 + 27);
    EXPECT_TRUE(box.MessageUid(1).startsWith(QStringLiteral("mf0000000001:msg:%1:").arg(stuffedMessage.size())));
}

// The kept size is taken as it stands while the file has its recorded size and time; a
// listing reads no message file then. (The wrong size planted here shows that it was not read.)
TEST_F(MailBoxListingTest, AKnownSizeIsTakenWithoutReadingTheFile)
{
    const QString name = storeWindow({stuffedMessage}).constFirst();
    EXPECT_EQ(MailBoxSizes::read(folder() + u'/').value(name).messageBytes, stuffedMessage.size() - 2)
        << "noted when the message was stored";
    MessageSizeEntry planted = entryOf(name);
    planted.messageBytes = 4711;
    MailBoxSizes::append(folder() + u'/', name, planted);

    box.Scan();
    EXPECT_EQ(box.MessageSize(1), 4711);

    // Another file under that name (a different time): measured again.
    writeMessage(name, stuffedMessage, QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
    box.Scan();
    EXPECT_EQ(box.MessageSize(1), stuffedMessage.size() - 2);
}

TEST_F(MailBoxListingTest, LostOrDamagedSizesAreMeasuredAgain)
{
    writeMessage(QStringLiteral("mf0000000001.msg"), stuffedMessage);
    writeMessage(QStringLiteral("mf0000000002.msg"), "..x\r\n");
    for (const QByteArray &damage : {QByteArray(), QByteArray("mf0000000001.msg\t38\t1\n\0\0\0", 24),
                                     QByteArray("mf0000000001.msg\t-4\tx\t9\nmf0000000002.msg\t5\t1700000000000\t")}) {
        writeBytes(sizesFile(), damage);
        TMailBox fresh; // one that has listed nothing yet, as after a start
        fresh.SetPath(folder());
        fresh.Scan();
        EXPECT_EQ(fresh.TotalSize(), stuffedMessage.size() - 2 + 4);
    }
    // The listing wrote down what it measured, and only for files that are there.
    ASSERT_TRUE(QFile::remove(boxFile(QStringLiteral("mf0000000002.msg"))));
    box.Scan();
    EXPECT_EQ(MailBoxSizes::read(folder() + u'/').keys(), QStringList{QStringLiteral("mf0000000001.msg")});
}

// The mailbox's own files are never followed through a link, nor opened when a pipe stands
// in their place (a listing would wait for ever).
TEST_F(MailBoxListingTest, OwnFilesAreNeverFollowedOrOpenedWhenNoPlainFiles)
{
    const QString target = path(QStringLiteral("elsewhere"));
    writeBytes(target, "keep me\n");
    ASSERT_TRUE(QFile::link(target, sizesFile()));
    writeMessage(QStringLiteral("mf0000000001.msg"), stuffedMessage);
    box.Scan();
    EXPECT_EQ(box.MessageSize(1), stuffedMessage.size() - 2);
    ASSERT_TRUE(QFile::link(target, boxFile(QLatin1String(TMailBox::SequenceFileName))));
    EXPECT_THROW(box.Store("new\r\n"), MailBoxError) << "a name could come back without its sequence";
    EXPECT_EQ(readBytes(target), "keep me\n");

    ASSERT_TRUE(QFile::remove(sizesFile()));
    ASSERT_EQ(mkfifo(QFile::encodeName(sizesFile()).constData(), 0600), 0);
    TMailBox fresh;
    fresh.SetPath(folder());
    fresh.Scan();
    EXPECT_EQ(fresh.TotalSize(), stuffedMessage.size() - 2);
}

// A second window stored while the first is still on the proxy comes after it, however
// the folder lists its files; files named before the sequence come first, oldest first.
TEST_F(MailBoxListingTest, MessagesAreListedInArrivalOrder)
{
    writeMessage(QStringLiteral("mf0000000009.msg"), "older\r\n", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    writeMessage(QStringLiteral("mf0000000001.msg"), "newer\r\n", QDateTime::fromSecsSinceEpoch(1700000100, Qt::UTC));
    const QStringList first = storeWindow({"1\r\n", "2\r\n", "3\r\n"});
    const QStringList second = storeWindow({"4\r\n", "5\r\n"});

    EXPECT_EQ(listing(), QStringList({QStringLiteral("mf0000000009.msg"), QStringLiteral("mf0000000001.msg")}) + first
                             + second);
    for (int n = 3; n <= box.Count(); ++n)
        EXPECT_EQ(retrieved(n), QByteArray::number(n - 2) + "\r\n.\r\n");
}

// A message far larger than any memory: TOP must read only its first piece, and RETR hands
// it on in pieces. The file is sparse, its size noted as the collector notes it.
TEST_F(MailBoxListingTest, TopReadsOnlyTheHeader)
{
    constexpr qint64 HugeBytes = qint64(1) << 40;
    const QString name = QStringLiteral("mf1000000000.msg");
    const QByteArray header = "From: big@example.org\r\nSubject: huge\r\n\r\n";
    {
        QFile file(boxFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(header + "first body line\r\n"), header.size() + 17);
        if (!file.resize(HugeBytes))
            GTEST_SKIP() << "no sparse file of 1 TiB here: " << file.errorString().toStdString();
    }
    MessageSizeEntry size = entryOf(name);
    size.messageBytes = HugeBytes;
    MailBoxSizes::append(folder() + u'/', name, size);
    box.Scan();
    ASSERT_EQ(box.MessageSize(1), HugeBytes);

    EXPECT_EQ(top(1, 0), header + ".\r\n");
    EXPECT_EQ(top(1, 1), header + "first body line\r\n.\r\n");

    qint64 received = 0;
    qsizetype largestPiece = 0;
    try {
        box.MessageFile(1, [&](QByteArrayView piece) {
            received += piece.size();
            largestPiece = std::max(largestPiece, piece.size());
            if (received > 16 * 1024 * 1024)
                throw MailBoxError("enough");
        });
    } catch (const MailBoxError &) {
    }
    EXPECT_GT(received, 16 * 1024 * 1024);
    EXPECT_LE(largestPiece, 64 * 1024);
}

} // namespace
} // namespace proxy::testing
