/*
 * Makes a read-only line edit that shows a fingerprint elided in the middle. setFingerprint keeps
 * the full text and sets it as the tooltip, and every resize elides it again to the new content
 * width.
 */
#include "desktop/ui/FingerprintField.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace desktop {

FingerprintField::FingerprintField(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
}

void FingerprintField::setFingerprint(const QString &fingerprint)
{
    m_fingerprint = fingerprint;
    setToolTip(fingerprint);
    showElided();
}

void FingerprintField::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    showElided();
}

void FingerprintField::showElided()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int width = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width();
    // the line edit keeps a few pixels of its own beside the text
    constexpr int TextMarginPx = 4;
    // For a content width of 200 px the elided text gets 196 px.
    setText(fontMetrics().elidedText(m_fingerprint, Qt::ElideMiddle, width - TextMarginPx));
    // Shows the start of the text rather than leaving it scrolled.
    setCursorPosition(0);
}

} // namespace desktop
