/*
 * Tests mime::TMessaging, which takes a message's raw lines through setLines. It returns the
 * decoded header through DecodedHeader and the text of one body part through TextBody. messageOf
 * splits a test text at LF, as a session would hand it over, and clear empties both results. The
 * body table covers charsets, transfer encodings, multipart trees and a nesting depth past which
 * no text is found.
 */
#include "platform/mime/TMessaging.h"

#include "MimeTestSupport.h"

#include <gtest/gtest.h>

using mime::TMessaging;

namespace {

// A message as a session hands it over: one raw line per element, without line ends.
TMessaging messageOf(const QByteArray &text)
{
    TMessaging message;
    // Splitting at LF leaves no line ends in the elements. A text that ends in "\n" gives a last
    // element that is empty.
    message.setLines(text.split('\n'));
    return message;
}

TEST(TMessagingTest, DecodedHeaderHasOneEntryPerRawLineInEveryCharset)
{
    const TMessaging message = messageOf("From: =?KOI8-R?B?8NLJ18XUIM3J0g==?= <p@example.ru>\n"
                                         "To: =?ISO-8859-2?Q?=A3=F3d=BC?= <l@example.pl>\n"
                                         "Subject: =?ISO-8859-1?Q?M=FCller_und_B=E4cker?= [2]\n"
                                         "Organization: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\n"
                                         "X-Folded: first\n"
                                         "\t=?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\n"
                                         "\n"
                                         "body =?UTF-8?Q?caf=C3=A9?=");
    // There is one entry per raw line, even past the empty line: the body line's encoded word is
    // decoded too, and the empty line gives a null QString. The tab-led fold stays its own entry
    // because the line before it ends in plain text.
    EXPECT_EQ(message.DecodedHeader(), (QStringList{
                                           QStringLiteral(u"From: Привет мир <p@example.ru>"),
                                           QStringLiteral(u"To: Łódź <l@example.pl>"),
                                           QStringLiteral(u"Subject: Müller und Bäcker [2]"),
                                           QStringLiteral(u"Organization: 日本語"),
                                           QStringLiteral(u"X-Folded: first"),
                                           QStringLiteral(u"\tGrüße aus Köln"),
                                           QString(),
                                           QStringLiteral(u"body café"),
                                       }));
}

TEST(TMessagingTest, ClearedMessageIsEmpty)
{
    TMessaging message = messageOf("Subject: x\n\nbody");
    // clear must drop the stored lines, so that both the header and the body come back empty.
    message.clear();
    EXPECT_EQ(message.DecodedHeader(), QStringList());
    EXPECT_EQ(message.TextBody(), QString());
}

// expected is TextBody's result; a null QString means that no text part was found.
struct BodyCase {
    const char *name;
    QByteArray message;
    QString expected;
};

void PrintTo(const BodyCase &c, std::ostream *out)
{
    *out << c.name;
}

// Wraps one plain text part in depth levels of multipart/mixed, and each level has its own
// boundary. For example, depth 2 gives boundary b1 outside b0, with the text part innermost.
QByteArray nested(int depth)
{
    QByteArray message = "Content-Type: text/plain\n\ndeep";
    for (int i = 0; i < depth; ++i) {
        // Each level gets a distinct boundary, so an inner delimiter cannot be taken for an outer
        // one.
        const QByteArray boundary = "b" + QByteArray::number(i);
        // Each level is built around the message made so far, so the boundary from the last pass
        // is the outermost.
        message = "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n--" + boundary + "\n" + message
            + "\n--" + boundary + "--";
    }
    return message;
}

// For single parts not in base64, the expected texts end in a newline. Base64 parts give exactly
// their decoded bytes. Without a usable charset, bytes that fit UTF-8 are read as UTF-8, and
// otherwise a single-byte reading maps 0x80 to €. In multipart messages, alternative gives its
// last text part and mixed gives the text before an attachment. Text inside an attached
// message/rfc822 is not found, and text 20 levels deep is found while text 40 levels deep is not.
const BodyCase bodyCases[] = {
    {"PlainUtf8", "Content-Type: text/plain; charset=utf-8\n\nGr\xC3\xBC\xC3\x9F" "e\nzweite Zeile",
     QStringLiteral(u"Grüße\nzweite Zeile\n")},
    {"NoContentTypeIsPlainText", "Subject: hi\n\nhello\nworld", QStringLiteral(u"hello\nworld\n")},
    {"QuotedPrintableLatin1",
     "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
     "M=FCller =\nund B=E4cker",
     QStringLiteral(u"Müller und Bäcker\n")},
    {"Base64Koi8r", "Content-Type: text/plain; charset=\"koi8-r\"\nContent-Transfer-Encoding: base64\n\n8NLJ18XUIM3J0g==",
     QStringLiteral(u"Привет мир")},
    {"UpperCaseTypeAndEncoding",
     "Content-Type: TEXT/PLAIN; CHARSET=WINDOWS-1251\nContent-Transfer-Encoding: BASE64\n\nz/Do4uXyIOzo8A==",
     QStringLiteral(u"Привет мир")},
    {"NoCharsetRawUtf8", "Content-Type: text/plain\n\ncaf\xC3\xA9", QStringLiteral(u"café\n")},
    {"NoCharsetRawWindows1252", "Content-Type: text/plain\n\ncaf\xE9 \x80" "5", QStringLiteral(u"café €5\n")},
    {"UnknownCharsetFallsBack", "Content-Type: text/plain; charset=x-no-such\n\ncaf\xE9", QStringLiteral(u"café\n")},
    {"CharsetThatDoesNotFitItsBytes", "Content-Type: text/plain; charset=utf-8\n\ncaf\xE9",
     QStringLiteral(u"café\n")},
    {"AlternativeGivesTheLastTextPart",
     "Content-Type: multipart/alternative; boundary=\"alt\"\n\n"
     "--alt\nContent-Type: text/plain; charset=us-ascii\n\nplain text\n"
     "--alt\nContent-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
     "<p>caf=E9</p>\n--alt--",
     QStringLiteral(u"<p>café</p>")},
    {"MixedTextBeforeAnAttachment",
     "Content-Type: multipart/mixed; boundary=mix\n\npreamble\n"
     "--mix\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
     "R3LDvMOfZSBhdXMgS8O2bG4=\n"
     "--mix\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--mix--\nepilogue",
     QStringLiteral(u"Grüße aus Köln")},
    {"NestedMultipart",
     "Content-Type: multipart/mixed; boundary=outer\n\n"
     "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n"
     "--inner\nContent-Type: text/plain\n\nfirst\n"
     "--inner\nContent-Type: text/html; charset=windows-1251\nContent-Transfer-Encoding: base64\n\nz/Do4uXyIOzo8A==\n"
     "--inner--\n"
     "--outer\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--outer--",
     QStringLiteral(u"Привет мир")},
    {"AttachedMessageIsNotThisMessagesText",
     "Content-Type: multipart/mixed; boundary=m\n\n"
     "--m\nContent-Type: text/plain\n\nouter text\n"
     "--m\nContent-Type: message/rfc822\n\nSubject: inner\nContent-Type: text/plain\n\ninner text\n--m--",
     QStringLiteral(u"outer text")},
    {"NoTextPart", "Content-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=", QString()},
    {"HeaderOnly", "From: a@example.org\nSubject: top\n", QString()},
    {"MultipartWithoutItsBoundary", "Content-Type: multipart/mixed; boundary=gone\n\nno parts here", QString()},
    {"NotAMessage", QByteArray("\x00\xff\xfe--\n:::\n\x01", 9), QString()},
    {"TextBeyondTheNestingThatIsRead", nested(40), QString()},
    {"TextWithinTheNestingThatIsRead", nested(20), QStringLiteral(u"deep")},
};

class TextBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(TextBodyTest, LastTextPartDecoded)
{
    // Each case builds its message through messageOf, so TextBody sees the same raw lines a
    // session would set.
    EXPECT_EQ(messageOf(GetParam().message).TextBody(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, TextBodyTest, ::testing::ValuesIn(bodyCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
