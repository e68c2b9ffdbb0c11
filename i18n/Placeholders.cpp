/*
 * Builds "<%name>" and either replaces every occurrence or locates the first with indexOf and
 * replaces only that span.
 */
#include "i18n/Placeholders.h"

namespace i18n {

QString fillPlaceholder(const QString &text, const QString &name, const QString &value, PlaceholderFill fill)
{
    const QString placeholder = QStringLiteral("<%") + name + u'>';
    if (fill == PlaceholderFill::Every)
        return QString(text).replace(placeholder, value);
    const qsizetype at = text.indexOf(placeholder);
    if (at < 0)
        return text;
    return QString(text).replace(at, placeholder.size(), value);
}

} // namespace i18n
