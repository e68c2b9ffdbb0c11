#include "platform/net/MultiLineParser.h"

namespace net {

namespace {

// Counted per line on top of its text, so that an answer of empty lines is bounded too.
constexpr qsizetype LineEndBytes = 2;

} // namespace

MultiLineParser::MultiLineParser(DotStuffing dotStuffing, qsizetype maxLineBytes, qsizetype maxAnswerBytes)
    : m_dotStuffing(dotStuffing)
    , m_maxAnswerBytes(maxAnswerBytes)
    , m_splitter(maxLineBytes)
{
}

MultiLineParser::Status MultiLineParser::feed(QByteArrayView bytes)
{
    if (m_status != Status::NeedMoreData)
        return m_status;
    m_splitter.feed(bytes);
    QByteArray line;
    for (;;) {
        switch (m_splitter.next(LineEnd::Strip, &line)) {
        case LineSplitter::Status::NeedMoreData:
            return m_status;
        case LineSplitter::Status::LineTooLong:
            return fail(lineTooLongText(m_splitter.maxLineBytes()));
        case LineSplitter::Status::Line:
            if (line == ".") {
                m_status = Status::Done;
                return m_status;
            }
            m_answerBytes += line.size() + LineEndBytes;
            if (m_answerBytes > m_maxAnswerBytes)
                return fail(QStringLiteral("the server sent an answer longer than %1 bytes").arg(m_maxAnswerBytes));
            takeLine(std::move(line));
            break;
        }
    }
}

MultiLineParser::Status MultiLineParser::finish()
{
    if (m_status == Status::NeedMoreData)
        return fail(QStringLiteral("the answer ended before its terminating line"));
    return m_status;
}

void MultiLineParser::takeLine(QByteArray line)
{
    if (m_dotStuffing == DotStuffing::Remove && line.startsWith('.'))
        line.remove(0, 1);
    m_lines.append(std::move(line));
}

MultiLineParser::Status MultiLineParser::fail(const QString &error)
{
    m_status = Status::Malformed;
    m_error = error;
    return m_status;
}

} // namespace net
